# Addresses and hosts that a build may change. They land in one generated header,
# config/built_in_settings.h.
set(TAMSU_BACKEND_ORIGIN "https://api.tamsu.ai" CACHE STRING "Base address of the backend REST API")
set(TAMSU_WEBSITE_ORIGIN "https://tamsu.ai" CACHE STRING "The maker's web site (terms and privacy pages)")
set(TAMSU_RELAY_BASE "https://relay.tamsu.ai" CACHE STRING "Built-in relay service address")
set(TAMSU_GEMINI_ORIGIN "https://gemini.google.com" CACHE STRING "Address of the Gemini web application")
set(TAMSU_GOOGLE_ACCOUNTS_HOST "accounts.google.com" CACHE STRING "Google's accounts host")
set(TAMSU_GOOGLE_ACCOUNT_MANAGEMENT_HOST "myaccount.google.com" CACHE STRING
  "Google's account-management host (a completed sign-in in the in-app browser lands there)")
set(TAMSU_YOUTUBE_ACCOUNTS_HOST "accounts.youtube.com" CACHE STRING "YouTube's accounts host")
set(TAMSU_DOH_RESOLVERS "https://cloudflare-dns.com/dns-query,https://dns.google/resolve"
  CACHE STRING "DNS-over-HTTPS resolvers, comma separated")
set(TAMSU_APP_VERSION "${PROJECT_VERSION}")
set(TAMSU_BUILD_NUMBER "1" CACHE STRING "Build number reported beside the application version")

configure_file(${CMAKE_SOURCE_DIR}/app/config/built_in_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/config/built_in_settings.h @ONLY)
