// The favicon finder: {"href": the address of the document's icon} as JSON, from a link whose "rel" names
// an icon, else the site's "/favicon.ico".
(function () {
  var links = document.getElementsByTagName('link');
  for (var i = 0; i < links.length; i++) {
    var rel = (links[i].getAttribute('rel') || '').toLowerCase();
    if (rel.indexOf('icon') >= 0 && links[i].href) return JSON.stringify({href: links[i].href});
  }
  if (!document.location.host) return '';
  return JSON.stringify({href: document.location.protocol + '//' + document.location.host + '/favicon.ico'});
})();
