// The part of the page's script bindings written in script: events and their dispatch, timers' callbacks,
// element styles as stored values, document collections, and the proxies that carry page calls to native
// objects. It runs once in every new page context, before any page script.
namespace platform {

// Runs as one function over the global object. It takes the native helpers from `__kesu` as K,
// extends the shared node, element, document and list prototypes, and adds entry points to K for
// native code to call. Listeners and parsed styles are kept on the node wrappers themselves, so
// they last only because a node keeps one wrapper. A click is dispatched along the parent path and
// reaches K.activate unless a handler prevents it. The native side must fill `__kesu` before this
// runs, and K is frozen as the last step, so additions to K belong above that point.
extern const char* const kPagePrelude;
// Without the extern declaration above, a const at namespace scope would be private to its source
// file and the context code could not link to it. Inside the script, timer callbacks are stored by
// the id K.addTimer returns, and a one-shot entry is deleted before its callback runs. Native
// proxies first ask K.get, which answers an object with the value in `v`, so a null value still
// differs from an unknown key. An unknown string key becomes a function that forwards to K.call,
// except `then`, which stays undefined so that promises don't take a proxy for a thenable.
const char* const kPagePrelude = R"JS(
(function (g) {
  var K = g.__kesu, P = K.pNode, E = K.pElement, D = K.pDocument, L = K.pList;
  var has = Object.prototype.hasOwnProperty;
  function def(o, name, value) {
    Object.defineProperty(o, name, {value: value, writable: true, configurable: true, enumerable: false});
  }
  function getter(o, name, get) {
    Object.defineProperty(o, name, {get: get, configurable: true, enumerable: false});
  }
  g.window = g; g.self = g; g.top = g; g.parent = g; g.frames = g; g.opener = null;

  function Node() {}
  Node.prototype = P;
  Node.ELEMENT_NODE = 1; Node.TEXT_NODE = 3; Node.COMMENT_NODE = 8; Node.DOCUMENT_NODE = 9;
  function Element() {}
  Element.prototype = E;
  function HTMLDocument() {}
  HTMLDocument.prototype = D;
  g.Node = Node; g.Element = Element; g.HTMLElement = Element; g.HTMLDocument = HTMLDocument; g.Document = HTMLDocument;

  function Event(type, init) {
    this.type = String(type);
    this.bubbles = !!(init && init.bubbles);
    this.cancelable = !!(init && init.cancelable);
    this.defaultPrevented = false;
    this.returnValue = true;
    this.cancelBubble = false;
    this.target = null;
    this.currentTarget = null;
    this.timeStamp = Date.now();
  }
  Event.prototype.preventDefault = function () {
    if (this.cancelable) { this.defaultPrevented = true; this.returnValue = false; }
  };
  Event.prototype.stopPropagation = function () { this.cancelBubble = true; };
  Event.prototype.stopImmediatePropagation = function () { this.cancelBubble = true; this._stopNow = true; };
  Event.prototype.initEvent = function (type, bubbles, cancelable) {
    this.type = String(type); this.bubbles = !!bubbles; this.cancelable = !!cancelable;
  };
  function CustomEvent(type, init) { Event.call(this, type, init); this.detail = init ? init.detail : null; }
  CustomEvent.prototype = Object.create(Event.prototype);
  CustomEvent.prototype.initCustomEvent = function (type, bubbles, cancelable, detail) {
    this.initEvent(type, bubbles, cancelable); this.detail = detail;
  };
  g.Event = Event; g.CustomEvent = CustomEvent;
  def(D, 'createEvent', function (kind) {
    return String(kind) === 'CustomEvent' ? new CustomEvent('') : new Event('');
  });

  function report(e) { console.error(String(e && e.stack || e)); }
  function listeners(t) {
    if (!has.call(t, '__listeners')) def(t, '__listeners', {});
    return t.__listeners;
  }
  function add(type, fn) {
    if (!fn) return;
    var l = listeners(this), list = l[type] || (l[type] = []);
    for (var i = 0; i < list.length; i++) if (list[i] === fn) return;
    list.push(fn);
  }
  function remove(type, fn) {
    var list = listeners(this)[type];
    if (!list) return;
    for (var i = 0; i < list.length; i++) if (list[i] === fn) { list.splice(i, 1); return; }
  }
  function invoke(t, ev) {
    ev.currentTarget = t;
    var list = has.call(t, '__listeners') ? t.__listeners[ev.type] : null;
    if (list) {
      list = list.slice();
      for (var i = 0; i < list.length && !ev._stopNow; i++) {
        try {
          var f = list[i];
          if (typeof f === 'function') f.call(t, ev);
          else if (f && typeof f.handleEvent === 'function') f.handleEvent(ev);
        } catch (e) { report(e); }
      }
    }
    var h = t['on' + ev.type];
    if (typeof h !== 'function' && t !== g && t.nodeType === 1) {
      var code = t.getAttribute('on' + ev.type);
      if (code) {
        try { h = new Function('event', code); } catch (e) { report(e); h = null; }
      }
    }
    if (typeof h === 'function') {
      try { if (h.call(t, ev) === false) ev.preventDefault(); } catch (e) { report(e); }
    }
  }
  function dispatch(target, ev) {
    ev.target = target;
    var path = [];
    for (var n = target; n; n = n.parentNode) path.push(n);
    if (path[path.length - 1] === g.document) path.push(g);
    invoke(path[0], ev);
    if (ev.bubbles) for (var i = 1; i < path.length && !ev.cancelBubble; i++) invoke(path[i], ev);
    return !ev.defaultPrevented;
  }
  def(P, 'addEventListener', add);
  def(P, 'removeEventListener', remove);
  def(P, 'dispatchEvent', function (ev) { return dispatch(this, ev); });
  g.addEventListener = add;
  g.removeEventListener = remove;
  g.dispatchEvent = function (ev) { ev.target = g; invoke(g, ev); return !ev.defaultPrevented; };
  function click() {
    var ev = new Event('click', {bubbles: true, cancelable: true});
    if (dispatch(this, ev)) K.activate(this);
  }
  def(E, 'click', click);
  K.clickNode = function (node) { click.call(node); };
  // Offsets are page offsets, so the element's top (or bottom, given false) is where the page scrolls to.
  def(E, 'scrollIntoView', function (alignTop) {
    var y = alignTop === false ? this.offsetTop + this.offsetHeight - g.innerHeight : this.offsetTop;
    g.scrollTo(g.pageXOffset, y);
  });
  def(E, 'focus', function () {});
  def(E, 'blur', function () {});
  K.fireWindow = function (type) {
    var ev = new Event(type);
    ev.target = g.document;
    invoke(g, ev);
  };
  K.fireDocument = function (type) {
    var ev = new Event(type, {bubbles: true});
    ev.target = g.document;
    invoke(g.document, ev);
    if (!ev.cancelBubble) invoke(g, ev);
  };

  var timers = {};
  function timer(repeats) {
    return function (f, ms) {
      var id = K.addTimer(ms, repeats);
      timers[id] = {f: f, a: Array.prototype.slice.call(arguments, 2)};
      return id;
    };
  }
  g.setTimeout = timer(false);
  g.setInterval = timer(true);
  g.clearTimeout = g.clearInterval = function (id) {
    if (id in timers) delete timers[id];
    K.clearTimer(id);
  };
  K.fire = function (id, repeating) {
    var t = timers[id];
    if (!t) return;
    if (!repeating) delete timers[id];
    if (typeof t.f === 'function') t.f.apply(g, t.a);
    else (0, eval)(String(t.f));
  };
  g.requestAnimationFrame = function (f) { return g.setTimeout(function () { f(Date.now()); }, 16); };
  g.cancelAnimationFrame = g.clearTimeout;

  function camel(s) { return s.replace(/-([a-z])/g, function (m, c) { return c.toUpperCase(); }); }
  getter(E, 'style', function () {
    if (!has.call(this, '__style')) {
      var s = {}, text = this.getAttribute('style') || '';
      text.split(';').forEach(function (d) {
        var i = d.indexOf(':');
        if (i > 0) s[camel(d.slice(0, i).trim())] = d.slice(i + 1).trim();
      });
      def(s, 'setProperty', function (k, v) { this[camel(String(k))] = String(v); });
      def(s, 'getPropertyValue', function (k) { var v = this[camel(String(k))]; return v === undefined ? '' : v; });
      def(s, 'removeProperty', function (k) { delete this[camel(String(k))]; });
      def(this, '__style', s);
    }
    return this.__style;
  });
  g.getComputedStyle = function (el) { return el.style; };

  def(L, 'item', function (i) { var n = this[i >>> 0]; return n === undefined ? null : n; });
  def(L, 'namedItem', function (name) {
    for (var i = 0; i < this.length; i++)
      if (this[i].getAttribute && (this[i].getAttribute('id') === name || this[i].getAttribute('name') === name))
        return this[i];
    return null;
  });
  // Lists that also answer by id and name, as document.all and document.forms do.
  function named(a) {
    for (var i = 0; i < a.length; i++) {
      var id = a[i].getAttribute('id'), name = a[i].getAttribute('name');
      if (id && !(id in a)) a[id] = a[i];
      if (name && !(name in a)) a[name] = a[i];
    }
    return a;
  }

  // Class lists over the class attribute.
  function classes(el) { return (el.getAttribute('class') || '').split(/\s+/).filter(function (c) { return c; }); }
  getter(E, 'classList', function () {
    var el = this, list = {};
    getter(list, 'length', function () { return classes(el).length; });
    def(list, 'item', function (i) { var c = classes(el)[i]; return c === undefined ? null : c; });
    def(list, 'contains', function (c) { return classes(el).indexOf(String(c)) >= 0; });
    def(list, 'add', function () {
      var c = classes(el);
      for (var i = 0; i < arguments.length; i++) if (c.indexOf(String(arguments[i])) < 0) c.push(String(arguments[i]));
      el.setAttribute('class', c.join(' '));
    });
    def(list, 'remove', function () {
      var drop = Array.prototype.map.call(arguments, String);
      el.setAttribute('class', classes(el).filter(function (c) { return drop.indexOf(c) < 0; }).join(' '));
    });
    def(list, 'toggle', function (c, force) {
      var on = force === undefined ? !this.contains(c) : !!force;
      if (on) this.add(c); else this.remove(c);
      return on;
    });
    def(list, 'toString', function () { return el.getAttribute('class') || ''; });
    return list;
  });
  // data-* attributes, read when asked (writes go through setAttribute).
  getter(E, 'dataset', function () {
    var d = {}, a = this.attributes;
    for (var i = 0; i < a.length; i++) {
      if (a[i].name.indexOf('data-') === 0) d[camel(a[i].name.slice(5))] = a[i].value;
    }
    return d;
  });
  def(E, 'matches', function (selector) {
    var root = this.ownerDocument || g.document, all = root.querySelectorAll(selector);
    for (var i = 0; i < all.length; i++) if (all[i] === this) return true;
    return false;
  });
  def(E, 'webkitMatchesSelector', E.matches);
  def(E, 'closest', function (selector) {
    for (var n = this; n && n.nodeType === 1; n = n.parentNode) if (n.matches(selector)) return n;
    return null;
  });
  Object.defineProperty(E, 'text', {get: function () { return this.textContent; },
                                    set: function (v) { this.textContent = v; }, configurable: true});
  getter(E, 'elements', function () {
    return named(this.querySelectorAll('input, select, textarea, button, fieldset, object'));
  });
  getter(E, 'options', function () { return this.getElementsByTagName('option'); });
  getter(E, 'selectedIndex', function () {
    var o = this.getElementsByTagName('option');
    for (var i = 0; i < o.length; i++) if (o[i].hasAttribute('selected')) return i;
    return o.length ? 0 : -1;
  });
  getter(E, 'currentSrc', function () {
    if (this.getAttribute('src')) return this.src;
    var s = this.getElementsByTagName('source');
    return s.length ? s[0].src : '';
  });
  getter(D, 'compatMode', function () { return 'CSS1Compat'; });
  g.devicePixelRatio = 1;
  g.orientation = 0;

  getter(D, 'all', function () { return named(this.getElementsByTagName('*')); });
  getter(D, 'forms', function () { return named(this.getElementsByTagName('form')); });
  getter(D, 'images', function () { return this.getElementsByTagName('img'); });
  getter(D, 'scripts', function () { return this.getElementsByTagName('script'); });
  getter(D, 'links', function () { return this.querySelectorAll('a[href], area[href]'); });
  getter(D, 'defaultView', function () { return g; });
  def(D, 'write', function () {
    var html = Array.prototype.join.call(arguments, '');
    var body = this.body;
    if (!body || !html) return;
    var holder = this.createElement('div');
    holder.innerHTML = html;
    while (holder.firstChild) body.appendChild(holder.firstChild);
  });
  def(D, 'writeln', function () { this.write(Array.prototype.join.call(arguments, '') + '\n'); });
  def(D, 'open', function () {});
  def(D, 'close', function () {});
  def(D, 'hasFocus', function () { return true; });
  g.screen = {};
  getter(g.screen, 'width', function () { return g.innerWidth; });
  getter(g.screen, 'height', function () { return g.innerHeight; });
  getter(g.screen, 'availWidth', function () { return g.innerWidth; });
  getter(g.screen, 'availHeight', function () { return g.innerHeight; });

  K.makeNative = function (id, name) {
    return new Proxy({}, {
      get: function (t, key) {
        if (typeof key !== 'string') return undefined;
        if (key === '__kesuNativeId') return id;
        var found = K.get(id, key);
        if (found) return found.v;
        if (key === 'toString' || key === 'valueOf') return function () { return '[object ' + name + ']'; };
        if (key === 'then') return undefined;
        return function () { return K.call(id, key, Array.prototype.slice.call(arguments)); };
      },
      set: function (t, key, value) {
        if (typeof key === 'string') K.set(id, key, value);
        return true;
      }
    });
  };
  K.nativeIdOf = function (name) {
    var o = g[name];
    return (o !== null && typeof o === 'object' && o.__kesuNativeId) || 0;
  };
  K.place = function (id, name) {
    Object.defineProperty(g, name, {value: K.makeNative(id, name), writable: true, configurable: true,
                                    enumerable: true});
  };
  K.remove = function (name) { delete g[name]; };
  K.has = function (name) { return name in g; };
  // Native code reaches page scripts only through these; the page cannot replace them.
  Object.freeze(K);
})(this);
)JS";

}  // namespace platform
