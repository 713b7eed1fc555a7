// The page tool script: injected once into every document shown in a tab.

// The link under a point of the page's visible area: the JSON text of {"href", "target"} of the nearest
// enclosing link ("{}" when there is none). The width is the web view's, for pages scaled to fit.
function PBGetLinkInfoAtPoint(x, y, width) {
  var e = document.elementFromPoint ? document.elementFromPoint(x, y) : null;
  while (e && !(e.tagName && e.tagName.toUpperCase() === 'A' && e.href)) e = e.parentNode;
  if (!e) return '{}';
  return JSON.stringify({href: e.href, target: e.getAttribute('target') || ''});
}

// The link and picture under a point of the page's visible area: the JSON text of {"url", "img_src"},
// each the absolute address or missing.
function PBGetHTMLElementsAtPoint(x, y, width) {
  var e = document.elementFromPoint ? document.elementFromPoint(x, y) : null;
  var found = {};
  while (e) {
    var tag = e.tagName ? e.tagName.toUpperCase() : '';
    if (tag === 'IMG' && !found.img_src && e.src) found.img_src = e.src;
    if (tag === 'A' && !found.url && e.href) found.url = e.href;
    e = e.parentNode;
  }
  return JSON.stringify(found);
}

// The same for older page engines that count the point from the document's top left.
function PBGetHTMLElementsAtPoint_IOS4(x, y, width) {
  return PBGetHTMLElementsAtPoint(x - (window.pageXOffset || 0), y - (window.pageYOffset || 0), width);
}

// Stops every video and audio of the document.
function PBStopVideo() {
  var kinds = ['video', 'audio'];
  for (var k = 0; k < kinds.length; k++) {
    var media = document.getElementsByTagName(kinds[k]);
    for (var i = 0; i < media.length; i++) {
      if (media[i].pause) media[i].pause();
    }
  }
  return '';
}
