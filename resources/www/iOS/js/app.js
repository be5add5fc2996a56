// The school's single-page application (iOS bundle).
(function () {
  var app = document.getElementById('app');
  if (app) app.setAttribute('data-bundle', 'iOS');
  // Back: the app's history of web pages, or the app closes the page.
  document.getElementById('back').addEventListener('click', function () {
    if (window.TLNativeCore) window.TLNativeCore.backWebView([], function () {}, function () { history.back(); });
    else history.back();
  });
})();
