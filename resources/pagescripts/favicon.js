// The favicon finder: the address of the document's icon (a "rel" naming an icon), else "/favicon.ico".
(function () {
  var links = document.getElementsByTagName('link');
  for (var i = 0; i < links.length; i++) {
    var rel = (links[i].getAttribute('rel') || '').toLowerCase();
    if (rel.indexOf('icon') >= 0 && links[i].href) return links[i].href;
  }
  return document.location.protocol + '//' + document.location.host + '/favicon.ico';
})();
