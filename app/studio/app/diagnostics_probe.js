// Evaluated by the diagnostics snapshot in the studio's main page. It sums up what the
// page shows, enough to tell a page stuck at Google sign-in from one stuck loading.
// The host appends the call with Google's accounts host name.
(function (accountsHost) {
  const clean = (text) => (text || '').trim().replace(/\s+/g, ' ').slice(0, 80);
  const escapedHost = accountsHost.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const signIn = new RegExp(escapedHost + '|signin|sign in', 'i');
  const body = document.body;

  const signInLinks = Array.from(document.links)
    .map((link) => ({ text: clean(link.textContent), href: link.href || '' }))
    .filter((link) => signIn.test(link.href + ' ' + link.text))
    .slice(0, 20)
    .map((link) => link.text + ' -> ' + link.href);
  const signInButtons = Array.from(document.querySelectorAll('button'))
    .map((button) => clean(button.textContent))
    .filter((text) => /sign|continue/i.test(text))
    .slice(0, 20);
  const iframes = Array.from(document.querySelectorAll('iframe')).map((frame) => frame.src || '(no src)');

  return JSON.stringify(
    {
      url: location.href,
      bodyClassTail: body ? (body.getAttribute('class') || '').slice(-200) : '',
      text: body ? (body.innerText || '').slice(0, 400) : '',
      signInLinks: signInLinks,
      signInButtons: signInButtons,
      iframes: iframes,
    },
    null,
    2
  );
})
