// The page video tool script: injected into a page on demand to find the video elements under a point.

// A non-empty answer tells that the script is in the page already.
function JSScriptInjection() {
  return '1';
}

// The address of a video element: what it plays now, else its src, else its first source's src.
function PBVideoElementAddress(v) {
  if (v.currentSrc) return v.currentSrc;
  if (v.src) return v.src;
  var s = v.getElementsByTagName('source');
  return s.length && s[0].src ? s[0].src : '';
}

// The video elements under a point of the page's visible area: the JSON text of an array of
// {"src", "title", "x", "y", "width", "height"} (the element's address, the page title and its frame in
// the visible area), topmost first. The width is the web view's, for pages scaled to fit.
function PBGetVIDEOElementsAtPoint(x, y, width) {
  var scale = width && window.innerWidth ? window.innerWidth / width : 1;
  var px = x * scale, py = y * scale;
  var found = [];
  var videos = document.getElementsByTagName('video');
  for (var i = videos.length - 1; i >= 0; i--) {
    var r = videos[i].getBoundingClientRect();
    if (px < r.left || px >= r.right || py < r.top || py >= r.bottom) continue;
    var address = PBVideoElementAddress(videos[i]);
    if (!address) continue;
    found.push({src: address, title: document.title, x: r.left, y: r.top, width: r.width, height: r.height});
  }
  return JSON.stringify(found);
}

// The same for older page engines that count the point from the document's top left.
function PBGetVIDEOElementsAtPoint_IOS4(x, y, width) {
  return PBGetVIDEOElementsAtPoint(x - (window.pageXOffset || 0), y - (window.pageYOffset || 0), width);
}
