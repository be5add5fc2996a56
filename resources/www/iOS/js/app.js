// The school's single-page application (iOS bundle).
(function () {
  var app = document.getElementById('app');
  if (app) app.setAttribute('data-bundle', 'iOS');
})();
