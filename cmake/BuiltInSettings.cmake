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
set(TAMSU_DOH_RESOLVERS "https://dns.google/resolve,https://cloudflare-dns.com/dns-query"
  CACHE STRING "DNS-over-HTTPS resolvers with JSON answers, comma separated, in the order they are asked")
set(TAMSU_PROBLEMATIC_DOMAINS "google.com,googleapis.com"
  CACHE STRING "Domains that some providers fail to resolve, served through DNS-over-HTTPS by the in-app browser")
set(TAMSU_IN_APP_PAGE_HOSTS
  "google.com,gemini.google.com,accounts.google.com,googleapis.com,gstatic.com,tamsu.ai,youtube.com,googleusercontent.com,usercontent.google.com"
  CACHE STRING "Host fragments whose document links the in-app browser opens instead of downloading, comma separated")
set(TAMSU_APP_VERSION "${PROJECT_VERSION}")
set(TAMSU_BUILD_NUMBER "1" CACHE STRING "Build number reported beside the application version")

configure_file(${CMAKE_SOURCE_DIR}/app/config/built_in_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/config/built_in_settings.h @ONLY)
