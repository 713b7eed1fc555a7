// The overlay laid over a page whose video the video component can play: a bar at the top of the page with
// a play sign, which leaves the page's own content in view and to the touch. Injected once per page by the
// browser, which then calls setVexoOverlayFull('yes') (the page's video waits for a tap: pages that are not
// shown or stay) or setVexoOverlayFull('no') (the component's player is up); the answer is kept in the
// overlay's "data-full". Tapping it asks the browser to play through the "lmvexo://play" link; close() (after
// the player has closed) marks the player gone and counts the closes in the root element's
// "data-vexo-closed".
(function () {
  var ID = 'vexoOverlay';
  function overlay() { return document.getElementById(ID); }
  function make() {
    var o = overlay();
    if (o) return o;
    o = document.createElement('div');
    o.id = ID;
    o.setAttribute('style', 'position:fixed;left:0;right:0;top:0;z-index:2147483647;' +
        'background:rgba(0,0,0,0.6);color:#fff;font:bold 18px sans-serif;text-align:center;' +
        'display:flex;align-items:center;justify-content:center;height:44px;cursor:pointer');
    var b = document.createElement('span');
    b.textContent = '\u25B6';
    o.appendChild(b);
    o.addEventListener('click', function (e) {
      e.preventDefault();
      window.location.href = 'lmvexo://play';
    });
    (document.body || document.documentElement).appendChild(o);
    return o;
  }
  window.existVexoOverlayElement = function () { return overlay() ? 'yes' : 'no'; };
  window.setVexoOverlayFull = function (full) {
    var o = make();
    o.setAttribute('data-full', full === 'yes' ? 'yes' : 'no');
    return o.getAttribute('data-full');
  };
  window.close = function () {
    var o = overlay();
    if (o) o.setAttribute('data-full', 'no');
    var root = document.documentElement;
    root.setAttribute('data-vexo-closed', String(Number(root.getAttribute('data-vexo-closed') || 0) + 1));
  };
  make();
})();
