// The page tool script: injected once into every document shown in a tab.

// The link (and image) under a point of the page: "href|img|title" of the nearest link, or "".
function PBGetLinkInfoAtPoint(x, y) {
  var e = document.elementFromPoint ? document.elementFromPoint(x, y) : null;
  var img = '';
  while (e) {
    if (e.tagName && e.tagName.toUpperCase() === 'IMG' && !img) img = e.src || '';
    if (e.tagName && e.tagName.toUpperCase() === 'A' && e.href) return e.href + '|' + img + '|' + (e.title || '');
    e = e.parentNode;
  }
  return img ? '|' + img + '|' : '';
}

// The tag names of the element under a point and its ancestors, comma-separated, innermost first.
function PBGetHTMLElementsAtPoint(x, y) {
  var e = document.elementFromPoint ? document.elementFromPoint(x, y) : null;
  var names = [];
  while (e && e.tagName) {
    names.push(e.tagName.toUpperCase());
    e = e.parentNode;
  }
  return names.join(',');
}

// The same for older page engines that count the point from the window's scroll position.
function PBGetHTMLElementsAtPoint_IOS4(x, y) {
  return PBGetHTMLElementsAtPoint(x - (window.pageXOffset || 0), y - (window.pageYOffset || 0));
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
