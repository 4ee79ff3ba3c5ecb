/* global window, document */
// The dark theme is the class "dark" on the document: set from the stored choice before anything is drawn, so
// the first view and the workspace appear in the user's theme. Any failure leaves the light theme.
try {
  if (window.localStorage.getItem('zorva_theme') === 'dark') document.documentElement.classList.add('dark');
} catch {
  /* no storage: light theme */
}
