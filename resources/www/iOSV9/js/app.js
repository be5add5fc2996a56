// The school's single-page application (iOSV9 bundle).
(function () {
  var app = document.getElementById('app');
  if (app) app.setAttribute('data-bundle', 'iOSV9');
})();
