/*
 * Joins one page's document to a Duktape heap: native getters, setters and functions form the
 * script-visible DOM and window, and ScriptContext runs page code, events, timers and native
 * objects through them. The context pointer is the heap's user data, so a binding finds its
 * document and host from the bare duk_context. Prototypes, the node wrapper cache, the location
 * object and the ready state live in the global stash. Script runs under a ScriptEntry, which sets
 * the time budget at the outermost entry. install() builds the stash and `__kesu` before the
 * prelude, which adds the functions later looked up by name.
 */
#include "platform/web/ScriptContext.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/base/AsciiText.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/PercentEscape.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/URL.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/HTTPBody.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/web/DOM.h"
#include "platform/web/WebScriptObject.h"

// Called by duktape's interpreter every few thousand instructions: true stops the running script.
int kesu_duk_exec_timeout_check(void* udata) {
    // The pointer is the heap user data given to duk_create_heap, which is the context itself. A
    // script that catches the timeout error is stopped again at a later check, because the
    // deadline stays in the past until the outermost entry ends.
    auto* context = static_cast<platform::ScriptContext*>(udata);
    return context && context->timedOut() ? 1 : 0;
}

namespace platform {

// Must match the definition beside the prelude's text; install() compiles and runs it as the last
// step of setting up a context.
extern const char* const kPagePrelude;

namespace {

// The logger is a function-local static, so it is built at first use and doesn't depend on the
// order in which globals are initialised.
const log::Logger& logger() {
    static const log::Logger l("web");
    return l;
}

// In seconds, since it is added to Clock::realNow() to give the deadline. It is also the value
// that a zero or negative budget falls back to.
constexpr double kDefaultBudget = 10.0;
// Shared by the contexts of the process. A change applies from the next outermost entry, because a
// deadline already set is not recomputed.
double gBudget = kDefaultBudget;
// Keeps setTimeBudget from registering its reset hook again on later calls.
bool gBudgetHookAdded = false;

// Finds the owning context from the heap's user data rather than from a script-visible value, so
// page code has no property through which to change the answer. It works for any duk_context of
// the same heap.
ScriptContext* self(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return static_cast<ScriptContext*>(funcs.udata);
}

// Reads the native pointer behind a wrapper. Primitives, and objects without the pointer, give
// null: a missing property reads as undefined, and duk_get_pointer answers null for anything that
// isn't a pointer. The stack is left as it was found.
Node* nodeAt(duk_context* ctx, duk_idx_t idx) {
    if (!duk_is_object(ctx, idx)) return nullptr;
    // The hidden symbol can't be spelled as a property key by script code, so a page can't read
    // the pointer or put one of its own there.
    duk_get_prop_string(ctx, idx, DUK_HIDDEN_SYMBOL("n"));
    Node* n = static_cast<Node*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return n;
}

// Returns a non-null node or doesn't return: duk_type_error throws into the script. This is what
// lets the bindings below use the result without a check, even when a page calls a getter on a
// foreign object.
Node* thisNode(duk_context* ctx) {
    duk_push_this(ctx);
    Node* n = nodeAt(ctx, -1);
    duk_pop(ctx);
    if (!n) (void)duk_type_error(ctx, "not a node");
    return n;
}

// Lets the document through as well as elements, so callers that need a particular tag still have
// to test for it. Text and comment nodes raise a TypeError.
Node* thisElement(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (!n->isElement() && n->type() != Node::DocumentNode) (void)duk_type_error(ctx, "not an element");
    return n;
}

// Coerces the stack slot in place as String(x) would, so undefined becomes "undefined" and an
// object's own toString may run and throw. Callers that want another meaning for undefined or null
// test for it first. The length is kept, so embedded zero characters survive.
std::string argString(duk_context* ctx, duk_idx_t idx) {
    duk_size_t len = 0;
    const char* s = duk_to_lstring(ctx, idx, &len);
    return std::string(s, len);
}

void pushString(duk_context* ctx, const std::string& s) { duk_push_lstring(ctx, s.data(), s.size()); }

// Pushes the one wrapper a node has in this context, making it on first use. Returning the same
// object each time is what makes `a.parentNode === b` work in scripts and keeps listeners and
// other properties set on a node. The cache in the stash holds a strong reference, so a wrapper
// lives as long as the heap. A null node becomes script null.
void pushNode(duk_context* ctx, Node* n) {
    if (!n) {
        duk_push_null(ctx);
        return;
    }
    // The stack from here is stash, then cache "w", then the value looked up.
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "w");
    // On a hit the two removals drop the cache and the stash from under the wrapper, leaving
    // exactly one new value on the stack.
    if (duk_get_prop_index(ctx, -1, n->index())) {
        duk_remove(ctx, -2);
        duk_remove(ctx, -2);
        return;
    }
    // A miss still pushed undefined, which has to go before the new object takes its place; the
    // negative indexes below count on that.
    duk_pop(ctx);
    duk_push_object(ctx);
    duk_push_pointer(ctx, n);
    duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("n"));
    // The prototype decides what script sees on the node: pElement and pDocument both inherit from
    // pNode, while text and comment nodes get pNode itself.
    const char* proto =
        n->type() == Node::DocumentNode ? "pDocument" : (n->isElement() ? "pElement" : "pNode");
    duk_get_prop_string(ctx, -3, proto);
    duk_set_prototype(ctx, -2);
    // The copy goes into the cache and the original stays as the result. With both on the stack,
    // index -3 is the cache array.
    duk_dup(ctx, -1);
    duk_put_prop_index(ctx, -3, n->index());
    duk_remove(ctx, -2);
    duk_remove(ctx, -2);
}

// Node lists are arrays whose prototype adds item() and namedItem() (the prelude defines them).
void pushNodes(duk_context* ctx, const std::vector<Node*>& nodes) {
    // The result is a snapshot: later changes to the tree don't alter an array already handed to a
    // script, unlike the live collections of a browser.
    duk_idx_t arr = duk_push_array(ctx);
    duk_uarridx_t i = 0;
    for (Node* n : nodes) {
        pushNode(ctx, n);
        duk_put_prop_index(ctx, arr, i++);
    }
    // The list prototype itself inherits from Array.prototype, so replacing the array's prototype
    // keeps forEach, indexOf and the rest.
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "pList");
    duk_remove(ctx, -2);
    duk_set_prototype(ctx, arr);
}

// Copies a script value into a native Value, recursing through arrays and plain objects.
// Undefined, null, functions and other kinds without a counterpart become an empty Value. The
// stack is balanced on return.
Value toValue(duk_context* ctx, duk_idx_t idx, int depth = 0) {
    // A relative index such as -1 would point elsewhere once the loops below push elements, so it
    // is made absolute first.
    idx = duk_normalize_index(ctx, idx);
    // Also ends the recursion for an object that contains itself: nesting past 32 levels is
    // replaced by an empty Value.
    if (depth > 32) return Value();
    switch (duk_get_type(ctx, idx)) {
        case DUK_TYPE_BOOLEAN:
            return Value(static_cast<bool>(duk_get_boolean(ctx, idx)));
        case DUK_TYPE_NUMBER: {
            double d = duk_get_number(ctx, idx);
            // Script numbers are doubles, so whole ones are turned back into integers: 3 becomes
            // Integer 3, while 2.5, NaN and infinities stay real. The limit lies just under 2^53
            // (about 9.007e15), below which a double holds whole numbers exactly and the cast
            // can't overflow.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
                return Value(static_cast<long long>(d));
            return Value(d);
        }
        case DUK_TYPE_STRING: {
            duk_size_t len = 0;
            const char* s = duk_get_lstring(ctx, idx, &len);
            return Value(std::string(s, len));
        }
        case DUK_TYPE_OBJECT: {
            if (duk_is_function(ctx, idx)) return Value();
            if (duk_is_array(ctx, idx)) {
                Value out = Value::array();
                // Array holes read as undefined and so become empty Values, which keeps later
                // elements at their own positions.
                duk_size_t n = duk_get_length(ctx, idx);
                for (duk_size_t i = 0; i < n; ++i) {
                    duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
                    out.append(toValue(ctx, -1, depth + 1));
                    duk_pop(ctx);
                }
                return out;
            }
            Value out = Value::dictionary();
            // Only own enumerable properties are copied, so methods inherited from a prototype
            // don't show up as entries. duk_next leaves key and value on top of the enumerator,
            // hence key at -2, value at -1 and two pops per turn.
            duk_enum(ctx, idx, DUK_ENUM_OWN_PROPERTIES_ONLY);
            while (duk_next(ctx, -1, 1)) {
                out.set(argString(ctx, -2), toValue(ctx, -1, depth + 1));
                duk_pop_2(ctx);
            }
            duk_pop(ctx);
            return out;
        }
        default:
            return Value();
    }
}

// The opposite of toValue: pushes exactly one script value, building arrays and objects
// recursively. The trip is not symmetric, because a Date arrives in script as a plain number and
// Data as a string.
void pushValue(duk_context* ctx, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            duk_push_null(ctx);
            break;
        case Value::Kind::Bool:
            duk_push_boolean(ctx, v.boolValue());
            break;
        case Value::Kind::Integer:
            // Integers beyond 2^53 lose their lowest digits here, since a script number is a
            // double.
            duk_push_number(ctx, static_cast<double>(v.integerValue()));
            break;
        case Value::Kind::Real:
        case Value::Kind::Date:
            duk_push_number(ctx, v.doubleValue());
            break;
        case Value::Kind::String:
            pushString(ctx, *v.string());
            break;
        case Value::Kind::Data:
            pushString(ctx, v.stringValue());
            break;
        case Value::Kind::Array: {
            duk_idx_t arr = duk_push_array(ctx);
            duk_uarridx_t i = 0;
            for (const Value& item : *v.arrayValue()) {
                pushValue(ctx, item);
                duk_put_prop_index(ctx, arr, i++);
            }
            break;
        }
        case Value::Kind::Dictionary: {
            duk_idx_t obj = duk_push_object(ctx);
            for (const auto& [key, item] : *v.dictionaryValue()) {
                pushValue(ctx, item);
                // The key is passed with its length, so it need not be free of zero characters.
                duk_put_prop_lstring(ctx, obj, key.data(), key.size());
            }
            break;
        }
    }
}

void defineAccessor(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function getter,
                    duk_c_function setter) {
    // Made absolute because the name and the functions pushed next would shift a relative index.
    obj = duk_normalize_index(ctx, obj);
    duk_push_string(ctx, name);
    duk_push_c_function(ctx, getter, 0);
    // duk_def_prop takes the name, getter and setter from the stack in just that order, and the
    // HAVE flags tell it which of them were pushed. Accessors are left configurable, so they can
    // be redefined later, and are hidden from for-in loops.
    duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_CLEAR_ENUMERABLE;
    // Without a setter the property is read-only: an assignment is ignored in sloppy code and
    // throws in strict code.
    if (setter) {
        duk_push_c_function(ctx, setter, 1);
        flags |= DUK_DEFPROP_HAVE_SETTER;
    }
    duk_def_prop(ctx, obj, flags);
}

// ---- URLs for location ----

std::optional<URL> documentURL(duk_context* ctx) { return URL::URLWithString(self(ctx)->doc().URL()); }

// A part of `text` as location and links give it ("protocol" is "http:", "search" is "?q"...).
std::string urlPartOf(const std::string& text, const std::string& which) {
    auto url = URL::URLWithString(text);
    // Text that doesn't parse still reads back as href, while its other parts are empty.
    if (!url) return which == "href" ? text : std::string();
    std::string scheme = asciiLower(url->scheme());
    std::string port = url->port() ? std::to_string(*url->port()) : std::string();
    std::string host = url->host() + (port.empty() ? "" : ":" + port);
    if (which == "href") return url->absoluteString();
    if (which == "protocol") return scheme + ":";
    if (which == "host") return host;
    if (which == "hostname") return url->host();
    if (which == "port") return port;
    if (which == "pathname") {
        std::string p = url->percentEncodedPath();
        return p.empty() && url->hasAuthority() ? "/" : p;
    }
    // A bare "?" counts as no search, and the same holds for a bare "#" in the hash below.
    if (which == "search") return url->hasQuery() && !url->query().empty() ? "?" + url->query() : "";
    if (which == "hash") return url->hasFragment() && !url->fragment().empty() ? "#" + url->fragment() : "";
    if (which == "origin") return url->hasAuthority() ? scheme + "://" + host : "null";
    return "";
}

std::string urlPart(duk_context* ctx, const std::string& which) {
    return urlPartOf(self(ctx)->doc().URL(), which);
}

// One getter is made per URL part, because a Duktape C function gets no argument telling it which
// property was read.
template <const char* Which>
duk_ret_t locationGet(duk_context* ctx) {
    pushString(ctx, urlPart(ctx, Which));
    return 1;
}

// These are named arrays because a string literal can't be a template argument, while an array
// with static storage can.
constexpr char kHref[] = "href", kProtocol[] = "protocol", kHost[] = "host", kHostname[] = "hostname",
               kPort[] = "port", kPathname[] = "pathname", kSearch[] = "search", kHash[] = "hash",
               kOrigin[] = "origin";

// The common way out for location assignments. `keepAsIs` is for callers that have already built a
// full URL from the document's own; other references are resolved against the document. A
// reference that doesn't resolve is dropped without an error.
void navigateTo(duk_context* ctx, const std::string& reference, bool keepAsIs = false) {
    ScriptContext* c = self(ctx);
    std::string target = keepAsIs ? reference : c->doc().resolveURL(reference);
    if (target.empty()) return;
    // The prefix is 11 characters long, so substr(11) is the code. It runs at once, nested in the
    // script that made the assignment and under the same deadline, and its result is discarded.
    if (target.rfind("javascript:", 0) == 0) {
        c->evaluate(target.substr(11), "javascript:");
        return;
    }
    c->host().pageNavigate(target, 5, "GET", Data());
}

duk_ret_t locationSetHref(duk_context* ctx) {
    navigateTo(ctx, argString(ctx, 0));
    return 0;
}

duk_ret_t locationSetHash(duk_context* ctx) {
    std::string hash = argString(ctx, 0);
    // One leading "#" is optional, so "#top" and "top" both lead to "...#top".
    if (!hash.empty() && hash[0] == '#') hash.erase(0, 1);
    std::string url = self(ctx)->doc().URL();
    url = url.substr(0, url.find('#')) + "#" + hash;
    navigateTo(ctx, url, true);
    return 0;
}

duk_ret_t locationSetSearch(duk_context* ctx) {
    std::string search = argString(ctx, 0);
    if (!search.empty() && search[0] == '?') search.erase(0, 1);
    std::string url = self(ctx)->doc().URL();
    url = url.substr(0, url.find_first_of("?#")) + "?" + search;
    navigateTo(ctx, url, true);
    return 0;
}

duk_ret_t locationReload(duk_context* ctx) {
    self(ctx)->host().pageReload();
    return 0;
}

// ---- node accessors ----

duk_ret_t nodeType(duk_context* ctx) {
    // The enum's numbers go straight to scripts, and the prelude tests nodeType === 1 to recognise
    // elements, so the enum values are part of the page interface.
    duk_push_int(ctx, thisNode(ctx)->type());
    return 1;
}
duk_ret_t nodeName(duk_context* ctx) {
    Node* n = thisNode(ctx);
    switch (n->type()) {
        case Node::ElementNode:
            pushString(ctx, n->tagName());
            break;
        case Node::TextNode:
            duk_push_string(ctx, "#text");
            break;
        case Node::CommentNode:
            duk_push_string(ctx, "#comment");
            break;
        case Node::DocumentNode:
            duk_push_string(ctx, "#document");
            break;
    }
    return 1;
}
duk_ret_t localNameGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (n->isElement())
        pushString(ctx, n->localName());
    else
        duk_push_null(ctx);
    return 1;
}
duk_ret_t tagName(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (n->isElement())
        pushString(ctx, n->tagName());
    else
        duk_push_undefined(ctx);
    return 1;
}

// Serves properties that simply mirror an attribute. The property name and the attribute may
// differ, as with className, which is bound to "class".
template <const char* Name>
duk_ret_t reflectGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    pushString(ctx, n->attributeOr(Name));
    return 1;
}
// Writes the argument as a string, then reports the change to the host. The other bindings that
// alter content follow the same order, so the host hears of it once the tree is already changed.
template <const char* Name>
duk_ret_t reflectSet(duk_context* ctx) {
    Node* n = thisElement(ctx);
    n->setAttribute(Name, argString(ctx, 0));
    self(ctx)->host().pageContentChanged();
    return 0;
}
constexpr char kId[] = "id", kClass[] = "class", kName[] = "name", kType[] = "type",
               kSrc[] = "src", kAction[] = "action", kAlt[] = "alt", kRel[] = "rel", kTarget[] = "target",
               kMethod[] = "method", kWidth[] = "width", kHeight[] = "height", kTitle[] = "title",
               kData[] = "data", kPoster[] = "poster";

// The value of a form control as scripts read it: a text area's text, a list's chosen option, an option's
// value or text; other elements reflect their attribute.
std::string controlValue(const Node* n) {
    if (n->hasTag("textarea")) return n->hasAttribute("value") ? n->attributeOr("value") : n->textContent();
    if (n->hasTag("option"))
        return n->hasAttribute("value") ? n->attributeOr("value") : collapseWhitespace(n->textContent());
    // The first option marked selected wins. With none marked the first option counts as chosen,
    // and a list without options gives an empty string.
    if (n->hasTag("select")) {
        std::vector<Node*> options = n->elementsByTagName("option");
        const Node* chosen = options.empty() ? nullptr : options.front();
        for (const Node* o : options)
            if (o->hasAttribute("selected")) {
                chosen = o;
                break;
            }
        // The recursion goes one level deep: the chosen node is an option, which is handled above
        // by its value attribute or its collapsed text.
        return chosen ? controlValue(chosen) : "";
    }
    return n->attributeOr("value");
}
duk_ret_t valueGet(duk_context* ctx) {
    pushString(ctx, controlValue(thisNode(ctx)));
    return 1;
}
duk_ret_t valueSet(duk_context* ctx) {
    Node* n = thisElement(ctx);
    std::string v = argString(ctx, 0);
    if (n->hasTag("textarea")) {
        n->setTextContent(v);
    } else if (n->hasTag("select")) {
        // Options whose value equals the new one are marked and the others are unmarked. If
        // nothing matches, no mark is left and controlValue falls back to the first option.
        for (Node* o : n->elementsByTagName("option")) {
            if (controlValue(o) == v)
                o->setAttribute("selected", "selected");
            else
                o->removeAttribute("selected");
        }
    } else {
        n->setAttribute("value", v);
    }
    self(ctx)->host().pageContentChanged();
    return 0;
}

// The read side of URL attributes: scripts see the address resolved against the owning document,
// while the attribute keeps what was written. The setter paired with it is the plain reflectSet.
template <const char* Name>
duk_ret_t urlReflectGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    const std::string* v = n->attribute(Name);
    if (!v) {
        duk_push_string(ctx, "");
        return 1;
    }
    std::string resolved = n->ownerDocument()->resolveURL(*v);
    // A value that can't be resolved is returned as written rather than hidden.
    pushString(ctx, resolved.empty() ? *v : resolved);
    return 1;
}

// The parts of a link's resolved href, as location gives its own.
template <const char* Which>
duk_ret_t linkPartGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    const std::string* href = n->attribute("href");
    std::string resolved = href ? n->ownerDocument()->resolveURL(*href) : "";
    // An anchor without an href, or with one that doesn't resolve, gives an empty string for each
    // part.
    pushString(ctx, resolved.empty() ? "" : urlPartOf(resolved, Which));
    return 1;
}

// The root elements report the page's scroll position and content size; others scroll nothing.
bool isScrollingRoot(Node* n) {
    return n == n->ownerDocument()->body() || n == n->ownerDocument()->documentElement();
}
// The flag picks the axis at compile time: true reads y for scrollTop, false reads x for
// scrollLeft.
template <bool Vertical>
duk_ret_t scrollPosGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    Point p = isScrollingRoot(n) ? self(ctx)->host().pageScrollOffset() : Point{0, 0};
    duk_push_number(ctx, Vertical ? p.y : p.x);
    return 1;
}
template <bool Vertical>
duk_ret_t scrollPosSet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (!isScrollingRoot(n)) return 0;
    // Starts from the current offset so that setting one axis leaves the other where it is.
    Point p = self(ctx)->host().pageScrollOffset();
    (Vertical ? p.y : p.x) = duk_to_number(ctx, 0);
    self(ctx)->host().pageScrollTo(p);
    return 0;
}
template <bool Vertical>
duk_ret_t scrollSizeGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    // Boxes are only as fresh as the last layout, so the host is asked to bring it up to date
    // before the box is read.
    self(ctx)->host().pageEnsureLayout();
    Rect box = n->layoutBox;
    double size = Vertical ? box.maxY() : box.maxX();
    // For the root elements the result is the furthest edge of both root boxes, but at least the
    // viewport. With a viewport 800 high, content ending at 1500 gives 1500 and content ending at
    // 300 gives 800.
    if (isScrollingRoot(n)) {
        Size viewport = self(ctx)->host().pageViewportSize();
        size = std::max(size, Vertical ? viewport.height : viewport.width);
        for (Node* root : {n->ownerDocument()->documentElement(), n->ownerDocument()->body()})
            if (root) size = std::max(size, Vertical ? root->layoutBox.maxY() : root->layoutBox.maxX());
    } else {
        // Other elements answer with the size of their own box, not with the position of its far
        // edge.
        size = Vertical ? box.height() : box.width();
    }
    duk_push_number(ctx, size);
    return 1;
}

duk_ret_t cloneNodeFn(duk_context* ctx) {
    Node* n = thisNode(ctx);
    // A missing argument reads as false, so cloneNode() copies the node without its children.
    bool deep = duk_to_boolean(ctx, 0);
    // Cloning the document itself gives null. For other nodes the owning document makes the copy.
    pushNode(ctx, n->type() == Node::DocumentNode ? nullptr : n->ownerDocument()->cloneNode(n, deep));
    return 1;
}

duk_ret_t innerHTMLGet(duk_context* ctx) {
    pushString(ctx, thisNode(ctx)->innerHTML());
    return 1;
}
// Elements and the document accept markup; a text or comment node raises a TypeError through
// thisElement.
duk_ret_t innerHTMLSet(duk_context* ctx) {
    thisElement(ctx)->setInnerHTML(argString(ctx, 0));
    self(ctx)->host().pageContentChanged();
    return 0;
}
duk_ret_t outerHTMLGet(duk_context* ctx) {
    pushString(ctx, thisNode(ctx)->outerHTML());
    return 1;
}
duk_ret_t textContentGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    // The document has no text content of its own and gives null, as the DOM standard has it.
    if (n->type() == Node::DocumentNode)
        duk_push_null(ctx);
    else
        pushString(ctx, n->textContent());
    return 1;
}
duk_ret_t textContentSet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    // Null and undefined clear the text instead of writing the words "null" or "undefined". Going
    // through thisNode rather than thisElement also admits text and comment nodes.
    n->setTextContent(duk_is_null_or_undefined(ctx, 0) ? std::string() : argString(ctx, 0));
    self(ctx)->host().pageContentChanged();
    return 0;
}
// Collects text depth first, leaving out script, style and head subtrees and turning each br into
// a newline. It works on the tree alone: no layout is consulted, and white space in text nodes is
// copied as it stands.
void appendRenderedText(const Node* n, std::string& out) {
    if (n->isText()) {
        out += n->data();
        return;
    }
    if (n->hasTag("script") || n->hasTag("style") || n->hasTag("head")) return;
    if (n->hasTag("br")) out += '\n';
    for (const Node* c : n->childNodes()) appendRenderedText(c, out);
}
duk_ret_t innerTextGet(duk_context* ctx) {
    std::string out;
    appendRenderedText(thisNode(ctx), out);
    pushString(ctx, out);
    return 1;
}
duk_ret_t dataGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    // Elements and the document answer null and ignore writes in dataSet; text and comment nodes
    // carry the data.
    if (n->isElement() || n->type() == Node::DocumentNode)
        duk_push_null(ctx);
    else
        pushString(ctx, n->data());
    return 1;
}
duk_ret_t dataSet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    if (!n->isElement() && n->type() != Node::DocumentNode) {
        n->setData(argString(ctx, 0));
        self(ctx)->host().pageContentChanged();
    }
    return 0;
}
duk_ret_t parentNodeGet(duk_context* ctx) {
    pushNode(ctx, thisNode(ctx)->parentNode());
    return 1;
}
duk_ret_t parentElementGet(duk_context* ctx) {
    pushNode(ctx, thisNode(ctx)->parentElement());
    return 1;
}
duk_ret_t childNodesGet(duk_context* ctx) {
    pushNodes(ctx, thisNode(ctx)->childNodes());
    return 1;
}
duk_ret_t childrenGet(duk_context* ctx) {
    pushNodes(ctx, thisNode(ctx)->children());
    return 1;
}
duk_ret_t firstChildGet(duk_context* ctx) {
    pushNode(ctx, thisNode(ctx)->firstChild());
    return 1;
}
duk_ret_t lastChildGet(duk_context* ctx) {
    pushNode(ctx, thisNode(ctx)->lastChild());
    return 1;
}
duk_ret_t nextSiblingGet(duk_context* ctx) {
    pushNode(ctx, thisNode(ctx)->nextSibling());
    return 1;
}
duk_ret_t previousSiblingGet(duk_context* ctx) {
    pushNode(ctx, thisNode(ctx)->previousSibling());
    return 1;
}
duk_ret_t ownerDocumentGet(duk_context* ctx) {
    // The document has no owner, so it answers null rather than itself.
    Node* n = thisNode(ctx);
    pushNode(ctx, n->type() == Node::DocumentNode ? nullptr : n->ownerDocument());
    return 1;
}
duk_ret_t attributesGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    // Builds fresh name and value objects on each read. They are copies: changing one doesn't
    // touch the element, and the prelude's dataset is read from them.
    duk_idx_t arr = duk_push_array(ctx);
    duk_uarridx_t i = 0;
    for (const auto& [name, value] : n->attributes()) {
        duk_idx_t obj = duk_push_object(ctx);
        pushString(ctx, name);
        duk_put_prop_string(ctx, obj, "name");
        pushString(ctx, value);
        duk_put_prop_string(ctx, obj, "value");
        duk_put_prop_index(ctx, arr, i++);
    }
    return 1;
}

// The place where the offset getters and boundingRect obtain a box. The layout must be brought up
// to date first, because a script may have changed the tree a moment ago. The box is in page
// coordinates.
Rect layoutBox(duk_context* ctx, Node* n) {
    self(ctx)->host().pageEnsureLayout();
    return n->layoutBox;
}
duk_ret_t offsetLeftGet(duk_context* ctx) {
    duk_push_number(ctx, layoutBox(ctx, thisNode(ctx)).x());
    return 1;
}
duk_ret_t offsetTopGet(duk_context* ctx) {
    duk_push_number(ctx, layoutBox(ctx, thisNode(ctx)).y());
    return 1;
}
duk_ret_t offsetWidthGet(duk_context* ctx) {
    duk_push_number(ctx, layoutBox(ctx, thisNode(ctx)).width());
    return 1;
}
duk_ret_t offsetHeightGet(duk_context* ctx) {
    duk_push_number(ctx, layoutBox(ctx, thisNode(ctx)).height());
    return 1;
}
duk_ret_t offsetParentGet(duk_context* ctx) {
    Node* n = thisNode(ctx);
    Node* body = n->ownerDocument()->body();
    // Offsets here are measured from the page, not from a positioned ancestor, so body is the one
    // offset parent offered. Body itself and nodes that aren't elements answer null.
    pushNode(ctx, n == body || !n->isElement() ? nullptr : body);
    return 1;
}
duk_ret_t boundingRect(duk_context* ctx) {
    Rect box = layoutBox(ctx, thisNode(ctx));
    // Script expects this rectangle relative to the viewport, so the scroll offset is taken off
    // the page box. A box at y 500 and 40 high on a page scrolled by 300 gives top 200 and bottom
    // 240; width and height don't change.
    Point scroll = self(ctx)->host().pageScrollOffset();
    duk_idx_t obj = duk_push_object(ctx);
    const std::pair<const char*, double> fields[] = {
        {"left", box.x() - scroll.x}, {"top", box.y() - scroll.y},      {"x", box.x() - scroll.x},
        {"y", box.y() - scroll.y},    {"right", box.maxX() - scroll.x}, {"bottom", box.maxY() - scroll.y},
        {"width", box.width()},       {"height", box.height()}};
    for (const auto& [name, value] : fields) {
        duk_push_number(ctx, value);
        duk_put_prop_string(ctx, obj, name);
    }
    return 1;
}

// ---- node methods ----

duk_ret_t getAttribute(duk_context* ctx) {
    // A missing attribute is null while an empty one is "", and scripts rely on the difference.
    const std::string* v = thisNode(ctx)->attribute(argString(ctx, 0));
    if (v)
        pushString(ctx, *v);
    else
        duk_push_null(ctx);
    return 1;
}
duk_ret_t setAttribute(duk_context* ctx) {
    Node* n = thisElement(ctx);
    n->setAttribute(argString(ctx, 0), argString(ctx, 1));
    self(ctx)->host().pageContentChanged();
    return 0;
}
duk_ret_t removeAttribute(duk_context* ctx) {
    thisElement(ctx)->removeAttribute(argString(ctx, 0));
    self(ctx)->host().pageContentChanged();
    return 0;
}
duk_ret_t hasAttribute(duk_context* ctx) {
    duk_push_boolean(ctx, thisNode(ctx)->hasAttribute(argString(ctx, 0)));
    return 1;
}
duk_ret_t hasChildNodes(duk_context* ctx) {
    duk_push_boolean(ctx, !thisNode(ctx)->childNodes().empty());
    return 1;
}
duk_ret_t appendChild(duk_context* ctx) {
    Node* parent = thisNode(ctx);
    // nodeAt gives null for an argument that isn't a node. That case and a refusal by the tree
    // both raise a TypeError before the host is told of any change.
    Node* child = nodeAt(ctx, 0);
    if (!child || !parent->appendChild(child))
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "appendChild: bad node");
    self(ctx)->host().pageContentChanged();
    // Returns the caller's own argument, which is the wrapper already in use, so no lookup is
    // needed.
    duk_dup(ctx, 0);
    return 1;
}
duk_ret_t insertBefore(duk_context* ctx) {
    Node* parent = thisNode(ctx);
    Node* child = nodeAt(ctx, 0);
    // A null, missing or foreign second argument arrives as a null reference node and is passed on
    // as such; only a bad child is rejected here.
    Node* ref = nodeAt(ctx, 1);
    if (!child || !parent->insertBefore(child, ref))
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "insertBefore: bad node");
    self(ctx)->host().pageContentChanged();
    duk_dup(ctx, 0);
    return 1;
}
duk_ret_t removeChild(duk_context* ctx) {
    Node* parent = thisNode(ctx);
    Node* child = nodeAt(ctx, 0);
    if (!child || !parent->removeChild(child))
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "removeChild: not a child");
    self(ctx)->host().pageContentChanged();
    duk_dup(ctx, 0);
    return 1;
}
duk_ret_t replaceChild(duk_context* ctx) {
    Node* parent = thisNode(ctx);
    Node* fresh = nodeAt(ctx, 0);
    Node* old = nodeAt(ctx, 1);
    // The tests run left to right, so a wrong parent is found before the tree is touched. The new
    // node goes in front of the old one first, because the old node marks the position and must
    // still be there.
    if (!fresh || !old || old->parentNode() != parent || !parent->insertBefore(fresh, old) ||
        !parent->removeChild(old))
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "replaceChild: bad node");
    self(ctx)->host().pageContentChanged();
    // The replaced node is returned, not the new one, as the DOM standard has it.
    duk_dup(ctx, 1);
    return 1;
}
duk_ret_t containsNode(duk_context* ctx) {
    Node* other = nodeAt(ctx, 0);
    duk_push_boolean(ctx, other && thisNode(ctx)->contains(other));
    return 1;
}
duk_ret_t byTagName(duk_context* ctx) {
    pushNodes(ctx, thisNode(ctx)->elementsByTagName(argString(ctx, 0)));
    return 1;
}
duk_ret_t byClassName(duk_context* ctx) {
    pushNodes(ctx, thisNode(ctx)->elementsByClassName(argString(ctx, 0)));
    return 1;
}
duk_ret_t querySelector(duk_context* ctx) {
    pushNode(ctx, thisNode(ctx)->querySelector(argString(ctx, 0)));
    return 1;
}
duk_ret_t querySelectorAll(duk_context* ctx) {
    pushNodes(ctx, thisNode(ctx)->querySelectorAll(argString(ctx, 0)));
    return 1;
}
duk_ret_t submit(duk_context* ctx) {
    Node* n = thisElement(ctx);
    // A script's submit() names no submitting button, so no button's name and value are sent. It
    // also goes straight to submitForm without dispatching an event. Elements other than a form
    // ignore the call.
    if (n->hasTag("form")) self(ctx)->submitForm(n, nullptr);
    return 0;
}

// ---- document ----

Document& thisDocument(duk_context* ctx) { return self(ctx)->doc(); }

duk_ret_t docTitleGet(duk_context* ctx) {
    pushString(ctx, thisDocument(ctx).title());
    return 1;
}
duk_ret_t docTitleSet(duk_context* ctx) {
    std::string title = argString(ctx, 0);
    thisDocument(ctx).setTitle(title);
    // The title is read back from the document, so the host gets the title as the document reports
    // it rather than the raw argument.
    self(ctx)->host().pageTitleChanged(thisDocument(ctx).title());
    return 0;
}
duk_ret_t docURLGet(duk_context* ctx) {
    pushString(ctx, thisDocument(ctx).URL());
    return 1;
}
duk_ret_t docDomainGet(duk_context* ctx) {
    auto url = documentURL(ctx);
    pushString(ctx, url ? url->host() : std::string());
    return 1;
}
duk_ret_t docCharsetGet(duk_context* ctx) {
    pushString(ctx, thisDocument(ctx).characterSet());
    return 1;
}
duk_ret_t docReferrerGet(duk_context* ctx) {
    pushString(ctx, thisDocument(ctx).referrer());
    return 1;
}
duk_ret_t docCookieGet(duk_context* ctx) {
    // With cookies turned off reads are empty and writes are ignored, and neither raises an error
    // in the page.
    if (!self(ctx)->host().pageCookiesEnabled()) {
        duk_push_string(ctx, "");
        return 1;
    }
    auto store = HTTPCookieStorage::sharedHTTPCookieStorage();
    std::vector<HTTPCookie> visible;
    // HttpOnly cookies still belong to the URL but are kept from scripts, so they are filtered out
    // before the header text is formed.
    for (const HTTPCookie& c : store->cookiesForURL(thisDocument(ctx).URL()))
        if (!c.isHTTPOnly()) visible.push_back(c);
    std::string header = HTTPCookie::requestHeaderValue(visible);
    pushString(ctx, header);
    return 1;
}
duk_ret_t docCookieSet(duk_context* ctx) {
    if (!self(ctx)->host().pageCookiesEnabled()) return 0;
    auto cookie = HTTPCookie::parseSetCookie(argString(ctx, 0), thisDocument(ctx).URL(),
                                             Date::now().timeIntervalSince1970());
    // A cookie that doesn't parse is dropped quietly, and a script can't create one marked
    // HttpOnly, matching what it is allowed to read.
    if (cookie && !cookie->isHTTPOnly()) HTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(*cookie);
    return 0;
}
duk_ret_t docElementGet(duk_context* ctx) {
    pushNode(ctx, thisDocument(ctx).documentElement());
    return 1;
}
duk_ret_t docHeadGet(duk_context* ctx) {
    pushNode(ctx, thisDocument(ctx).head());
    return 1;
}
duk_ret_t docBodyGet(duk_context* ctx) {
    pushNode(ctx, thisDocument(ctx).body());
    return 1;
}
duk_ret_t docReadyStateGet(duk_context* ctx) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "readyState");
    // Nothing is stored until setReadyState is first called, and then "loading" is pushed on top.
    // Returning 1 hands over the topmost value, so what lies below it on the stack doesn't matter.
    if (!duk_is_string(ctx, -1)) duk_push_string(ctx, "loading");
    return 1;
}
duk_ret_t getElementById(duk_context* ctx) {
    pushNode(ctx, thisDocument(ctx).getElementById(argString(ctx, 0)));
    return 1;
}
duk_ret_t getElementsByName(duk_context* ctx) {
    pushNodes(ctx, thisDocument(ctx).getElementsByName(argString(ctx, 0)));
    return 1;
}
duk_ret_t createElement(duk_context* ctx) {
    pushNode(ctx, thisDocument(ctx).createElement(argString(ctx, 0)));
    return 1;
}
duk_ret_t createTextNode(duk_context* ctx) {
    pushNode(ctx, thisDocument(ctx).createTextNode(argString(ctx, 0)));
    return 1;
}
duk_ret_t createComment(duk_context* ctx) {
    pushNode(ctx, thisDocument(ctx).createComment(argString(ctx, 0)));
    return 1;
}
duk_ret_t elementFromPoint(duk_context* ctx) {
    // The arguments are viewport coordinates and the host wants page coordinates, so the scroll
    // offset is added: y 50 on a page scrolled by 300 asks for y 350. This is the reverse of
    // boundingRect.
    Point scroll = self(ctx)->host().pageScrollOffset();
    Point p{duk_to_number(ctx, 0) + scroll.x, duk_to_number(ctx, 1) + scroll.y};
    pushNode(ctx, self(ctx)->host().pageElementFromPoint(p));
    return 1;
}
duk_ret_t docLocationSet(duk_context* ctx) {
    navigateTo(ctx, argString(ctx, 0));
    return 0;
}
duk_ret_t globalLocationGet(duk_context* ctx) {
    // window.location and document.location share this getter and so give the same object.
    // Assigning to either goes to docLocationSet and navigates instead of replacing the object.
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, "location");
    return 1;
}

// ---- window ----

duk_ret_t jsAddTimer(duk_context* ctx) {
    double ms = duk_to_number(ctx, 0);
    // A missing delay converts to NaN, which becomes 0 just as negative and infinite delays do.
    if (!std::isfinite(ms) || ms < 0) ms = 0;
    // Scripts give milliseconds and addTimer takes seconds, so 250 becomes 0.25. The prelude files
    // the callback under the id returned here.
    duk_push_int(ctx, self(ctx)->addTimer(ms / 1000.0, duk_to_boolean(ctx, 1)));
    return 1;
}
duk_ret_t jsClearTimer(duk_context* ctx) {
    self(ctx)->clearTimer(duk_to_int(ctx, 0));
    return 0;
}
duk_ret_t alertFn(duk_context* ctx) {
    // alert() without an argument shows an empty message; argString alone would give the word
    // "undefined".
    self(ctx)->host().pageAlert(duk_is_undefined(ctx, 0) ? std::string() : argString(ctx, 0));
    return 0;
}
duk_ret_t confirmFn(duk_context* ctx) {
    duk_push_boolean(
        ctx, self(ctx)->host().pageConfirm(duk_is_undefined(ctx, 0) ? std::string() : argString(ctx, 0)));
    return 1;
}
duk_ret_t promptFn(duk_context* ctx) {
    // Null is what scripts get from a prompt the user dismissed; the host isn't asked.
    duk_push_null(ctx);
    return 1;
}
duk_ret_t closeFn(duk_context* ctx) {
    self(ctx)->host().pageClose();
    return 0;
}
duk_ret_t scrollToFn(duk_context* ctx) {
    double x = 0, y = 0;
    // Handles both scrollTo(x, y) and scrollTo({left, top}). In the object form an absent side
    // keeps its current offset, so {top: 300} on a page at x 20 scrolls to (20, 300).
    if (duk_is_object(ctx, 0)) {
        duk_get_prop_string(ctx, 0, "left");
        x = duk_is_undefined(ctx, -1) ? self(ctx)->host().pageScrollOffset().x : duk_to_number(ctx, -1);
        duk_get_prop_string(ctx, 0, "top");
        y = duk_is_undefined(ctx, -1) ? self(ctx)->host().pageScrollOffset().y : duk_to_number(ctx, -1);
    } else {
        x = duk_to_number(ctx, 0);
        y = duk_to_number(ctx, 1);
    }
    // NaN and infinities become 0, so a call with one number scrolls the other axis to its start.
    self(ctx)->host().pageScrollTo({std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0});
    return 0;
}
duk_ret_t scrollByFn(duk_context* ctx) {
    Point p = self(ctx)->host().pageScrollOffset();
    double dx = duk_to_number(ctx, 0), dy = duk_to_number(ctx, 1);
    // A delta that isn't finite counts as no movement on its axis, so scrollBy(0) leaves y alone.
    self(ctx)->host().pageScrollTo({p.x + (std::isfinite(dx) ? dx : 0), p.y + (std::isfinite(dy) ? dy : 0)});
    return 0;
}
duk_ret_t innerWidthGet(duk_context* ctx) {
    duk_push_number(ctx, self(ctx)->host().pageViewportSize().width);
    return 1;
}
duk_ret_t innerHeightGet(duk_context* ctx) {
    duk_push_number(ctx, self(ctx)->host().pageViewportSize().height);
    return 1;
}
duk_ret_t scrollXGet(duk_context* ctx) {
    duk_push_number(ctx, self(ctx)->host().pageScrollOffset().x);
    return 1;
}
duk_ret_t scrollYGet(duk_context* ctx) {
    duk_push_number(ctx, self(ctx)->host().pageScrollOffset().y);
    return 1;
}
duk_ret_t userAgentGet(duk_context* ctx) {
    pushString(ctx, self(ctx)->host().pageUserAgent());
    return 1;
}
duk_ret_t historyLengthGet(duk_context* ctx) {
    duk_push_int(ctx, self(ctx)->host().pageHistoryLength());
    return 1;
}
duk_ret_t historyGo(duk_context* ctx) {
    // go() and go(0) reload the page; other numbers move through the history by that many entries.
    int delta = duk_is_undefined(ctx, 0) ? 0 : duk_to_int(ctx, 0);
    if (delta == 0)
        self(ctx)->host().pageReload();
    else
        self(ctx)->host().pageHistoryGo(delta);
    return 0;
}
duk_ret_t historyBack(duk_context* ctx) {
    self(ctx)->host().pageHistoryGo(-1);
    return 0;
}
duk_ret_t historyForward(duk_context* ctx) {
    self(ctx)->host().pageHistoryGo(1);
    return 0;
}
duk_ret_t consoleLog(duk_context* ctx) {
    std::string line;
    // The function is registered with DUK_VARARGS, so the stack height is the number of arguments
    // actually passed. The console methods share it, and their output has the same log level.
    duk_idx_t n = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < n; ++i) {
        if (i) line += ' ';
        // The safe conversion turns an error thrown by an object's toString into text, so logging
        // doesn't raise an error in the page.
        line += duk_safe_to_string(ctx, i);
    }
    logger().info("console: {}", line);
    return 0;
}
duk_ret_t activateFn(duk_context* ctx) {
    // Reached from the prelude's click once dispatch has finished without a handler preventing the
    // default action. An argument that isn't a node is ignored.
    Node* n = nodeAt(ctx, 0);
    if (n) self(ctx)->activate(n);
    return 0;
}
duk_ret_t nativeCall(duk_context* ctx) {
    int id = duk_to_int(ctx, 0);
    std::string method = argString(ctx, 1);
    std::vector<Value> args;
    // The prelude passes the page's arguments as one array, which is copied into native values
    // before the call.
    if (duk_is_array(ctx, 2)) {
        duk_size_t n = duk_get_length(ctx, 2);
        for (duk_size_t i = 0; i < n; ++i) {
            duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(i));
            args.push_back(toValue(ctx, -1));
            duk_pop(ctx);
        }
    }
    auto result = self(ctx)->callNative(id, method, args);
    // Returning 0 gives the script undefined, which is also what a call through an id no longer
    // registered yields.
    if (!result) return 0;
    pushValue(ctx, *result);
    return 1;
}
duk_ret_t nativeGet(duk_context* ctx) {
    auto result = self(ctx)->readNative(duk_to_int(ctx, 0), argString(ctx, 1));
    // No result here and a null result must look different to the prelude. An absent key returns
    // undefined, and a found one is boxed as {v: value}, so null arrives as {v: null} and isn't
    // mistaken for a method name.
    if (!result) return 0;
    duk_idx_t box = duk_push_object(ctx);
    pushValue(ctx, *result);
    duk_put_prop_string(ctx, box, "v");
    return 1;
}
duk_ret_t nativeSet(duk_context* ctx) {
    self(ctx)->writeNative(duk_to_int(ctx, 0), argString(ctx, 1), toValue(ctx, 2));
    return 0;
}

// Duktape requires that this handler not return, since the heap can't be used afterwards. The log
// is flushed first because abort() runs no normal exit steps.
void fatalHandler(void*, const char* message) {
    logger().error("script engine fatal error: {}", message ? message : "");
    log::flush();
    std::abort();
}

}  // namespace

// Keeps the budget's deadline for the outermost entry into scripts.
struct ScriptEntry {
    explicit ScriptEntry(ScriptContext& c) : _c(c) {
        // Only the entry that raises the depth from 0 sets the deadline. With a 10 second budget,
        // a script entered at 0 s that causes a nested evaluation at 6 s is still stopped at 10 s,
        // so nesting can't extend the time.
        if (_c._depth++ == 0) _c._deadline = Clock::realNow() + gBudget;
    }
    ~ScriptEntry() {
        // Leaving the outermost entry clears the deadline to 0, which timedOut() reads as no
        // limit. Inner entries leave it in place for the code still running around them.
        if (--_c._depth == 0) _c._deadline = 0;
    }
    ScriptContext& _c;
};

double ScriptContext::timeBudget() { return gBudget; }

// A zero or negative value restores the default rather than removing the limit. The reset hook,
// registered once, puts the default back when the singletons are reset.
void ScriptContext::setTimeBudget(double seconds) {
    gBudget = seconds > 0 ? seconds : kDefaultBudget;
    if (!gBudgetHookAdded) {
        gBudgetHookAdded = true;
        Singletons::addResetHook([] { gBudget = kDefaultBudget; });
    }
}

// A deadline of 0 means no script entry is open, so the context can't count as timed out between
// runs.
bool ScriptContext::timedOut() const { return _deadline > 0 && Clock::realNow() > _deadline; }

ScriptContext::ScriptContext(std::shared_ptr<Document> document, PageHost& host)
    : _document(std::move(document)), _host(host), _alive(std::make_shared<ScriptContext*>(this)) {
    // Passing `this` as the heap's user data is what self() and the timeout check rely on. The
    // document and the host are already set in the initialiser list, and install() needs them
    // while it builds the bindings.
    _ctx = duk_create_heap(nullptr, nullptr, nullptr, this, fatalHandler);
    install();
}

ScriptContext::~ScriptContext() {
    // Timers and native objects are released while the heap still exists. shutdown() may have been
    // called earlier; the second run finds both maps empty.
    shutdown();
    duk_destroy_heap(_ctx);
}

// Ends the context's activity without freeing the heap. After it the entry points that test
// _closed return early, and the cleared _alive pointer turns timer tasks that still arrive into
// no-ops.
void ScriptContext::shutdown() {
    _closed = true;
    *_alive = nullptr;
    for (const auto& [id, timer] : _timers) RunLoop::current().cancel(timer.taskId);
    _timers.clear();
    // The objects are moved out before they are told, so one that calls back into the context
    // while finishing finds no entries and can't disturb the loop. The local map keeps them alive
    // until the loop is done.
    auto natives = std::move(_natives);
    _natives.clear();
    for (auto& [id, entry] : natives) entry.object->finalizeForWebScript();
}

// Builds the stash first, then the prototypes, the window's objects and `__kesu`, and runs the
// prelude last, since each stage reads what the earlier ones stored. Positions on the value stack
// are kept as absolute indexes, so the pushes and pops between stages have to balance.
void ScriptContext::install() {
    duk_context* ctx = _ctx;
    duk_push_global_stash(ctx);
    duk_idx_t stash = duk_get_top_index(ctx);
    // The wrapper cache, indexed by node index. It must exist before the first pushNode, which
    // comes below when the document is placed on the window.
    duk_push_array(ctx);
    duk_put_prop_string(ctx, stash, "w");
    // The list prototype inherits from Array.prototype and is otherwise empty here; the prelude
    // adds item() and namedItem() to it.
    duk_push_object(ctx);
    duk_get_global_string(ctx, "Array");
    duk_get_prop_string(ctx, -1, "prototype");
    duk_remove(ctx, -2);
    duk_set_prototype(ctx, -2);
    duk_put_prop_string(ctx, stash, "pList");

    static const duk_function_list_entry nodeMethods[] = {{"getAttribute", getAttribute, 1},
                                                          {"setAttribute", setAttribute, 2},
                                                          {"removeAttribute", removeAttribute, 1},
                                                          {"hasAttribute", hasAttribute, 1},
                                                          {"hasChildNodes", hasChildNodes, 0},
                                                          {"appendChild", appendChild, 1},
                                                          {"insertBefore", insertBefore, 2},
                                                          {"removeChild", removeChild, 1},
                                                          {"replaceChild", replaceChild, 2},
                                                          {"contains", containsNode, 1},
                                                          {"getElementsByTagName", byTagName, 1},
                                                          {"getElementsByClassName", byClassName, 1},
                                                          {"querySelector", querySelector, 1},
                                                          {"querySelectorAll", querySelectorAll, 1},
                                                          {"getBoundingClientRect", boundingRect, 0},
                                                          {"submit", submit, 0},
                                                          {"cloneNode", cloneNodeFn, 1},
                                                          {nullptr, nullptr, 0}};
    duk_idx_t pNode = duk_push_object(ctx);
    duk_put_function_list(ctx, pNode, nodeMethods);
    struct Accessor {
        const char* name;
        duk_c_function get;
        duk_c_function set;
    };
    const Accessor nodeAccessors[] = {
        {"nodeType", nodeType, nullptr},
        {"nodeName", nodeName, nullptr},
        {"tagName", tagName, nullptr},
        {"localName", localNameGet, nullptr},
        {"textContent", textContentGet, textContentSet},
        {"nodeValue", dataGet, dataSet},
        {"data", dataGet, dataSet},
        {"parentNode", parentNodeGet, nullptr},
        {"parentElement", parentElementGet, nullptr},
        {"childNodes", childNodesGet, nullptr},
        {"firstChild", firstChildGet, nullptr},
        {"lastChild", lastChildGet, nullptr},
        {"nextSibling", nextSiblingGet, nullptr},
        {"previousSibling", previousSiblingGet, nullptr},
        {"ownerDocument", ownerDocumentGet, nullptr},
    };
    for (const auto& a : nodeAccessors) defineAccessor(ctx, pNode, a.name, a.get, a.set);
    // A copy goes into the stash and pNode itself stays on the stack, because the element and
    // document prototypes below take it as their parent. It is popped once both are finished.
    duk_dup(ctx, pNode);
    duk_put_prop_string(ctx, stash, "pNode");

    duk_idx_t pElement = duk_push_object(ctx);
    // duk_set_prototype pops the copy, so pNode remains available for the document prototype.
    duk_dup(ctx, pNode);
    duk_set_prototype(ctx, pElement);
    const Accessor elementAccessors[] = {
        {"id", reflectGet<kId>, reflectSet<kId>},
        {"className", reflectGet<kClass>, reflectSet<kClass>},
        {"name", reflectGet<kName>, reflectSet<kName>},
        {"type", reflectGet<kType>, reflectSet<kType>},
        {"value", valueGet, valueSet},
        {"title", reflectGet<kTitle>, reflectSet<kTitle>},
        {"alt", reflectGet<kAlt>, reflectSet<kAlt>},
        {"rel", reflectGet<kRel>, reflectSet<kRel>},
        {"target", reflectGet<kTarget>, reflectSet<kTarget>},
        {"method", reflectGet<kMethod>, reflectSet<kMethod>},
        {"width", reflectGet<kWidth>, reflectSet<kWidth>},
        {"height", reflectGet<kHeight>, reflectSet<kHeight>},
        {"src", urlReflectGet<kSrc>, reflectSet<kSrc>},
        {"href", urlReflectGet<kHref>, reflectSet<kHref>},
        {"action", urlReflectGet<kAction>, reflectSet<kAction>},
        {"data", urlReflectGet<kData>, reflectSet<kData>},
        {"poster", urlReflectGet<kPoster>, reflectSet<kPoster>},
        {"protocol", linkPartGet<kProtocol>, nullptr},
        {"host", linkPartGet<kHost>, nullptr},
        {"hostname", linkPartGet<kHostname>, nullptr},
        {"port", linkPartGet<kPort>, nullptr},
        {"pathname", linkPartGet<kPathname>, nullptr},
        {"search", linkPartGet<kSearch>, nullptr},
        {"hash", linkPartGet<kHash>, nullptr},
        {"scrollTop", scrollPosGet<true>, scrollPosSet<true>},
        {"scrollLeft", scrollPosGet<false>, scrollPosSet<false>},
        {"scrollHeight", scrollSizeGet<true>, nullptr},
        {"scrollWidth", scrollSizeGet<false>, nullptr},
        {"innerHTML", innerHTMLGet, innerHTMLSet},
        {"outerHTML", outerHTMLGet, nullptr},
        {"innerText", innerTextGet, textContentSet},
        {"children", childrenGet, nullptr},
        {"attributes", attributesGet, nullptr},
        {"offsetLeft", offsetLeftGet, nullptr},
        {"offsetTop", offsetTopGet, nullptr},
        {"offsetWidth", offsetWidthGet, nullptr},
        {"offsetHeight", offsetHeightGet, nullptr},
        {"clientWidth", offsetWidthGet, nullptr},
        {"clientHeight", offsetHeightGet, nullptr},
        {"offsetParent", offsetParentGet, nullptr},
    };
    for (const auto& a : elementAccessors) defineAccessor(ctx, pElement, a.name, a.get, a.set);
    duk_put_prop_string(ctx, stash, "pElement");

    static const duk_function_list_entry documentMethods[] = {{"getElementById", getElementById, 1},
                                                              {"getElementsByName", getElementsByName, 1},
                                                              {"createElement", createElement, 1},
                                                              {"createTextNode", createTextNode, 1},
                                                              {"createComment", createComment, 1},
                                                              {"elementFromPoint", elementFromPoint, 2},
                                                              {nullptr, nullptr, 0}};
    // Inherits the node methods too, which is why document.querySelector works without an entry in
    // the document's own list.
    duk_idx_t pDocument = duk_push_object(ctx);
    duk_dup(ctx, pNode);
    duk_set_prototype(ctx, pDocument);
    duk_put_function_list(ctx, pDocument, documentMethods);
    const Accessor documentAccessors[] = {
        {"title", docTitleGet, docTitleSet},
        {"URL", docURLGet, nullptr},
        {"documentURI", docURLGet, nullptr},
        {"domain", docDomainGet, nullptr},
        {"charset", docCharsetGet, nullptr},
        {"characterSet", docCharsetGet, nullptr},
        {"inputEncoding", docCharsetGet, nullptr},
        {"referrer", docReferrerGet, nullptr},
        {"cookie", docCookieGet, docCookieSet},
        {"documentElement", docElementGet, nullptr},
        {"head", docHeadGet, nullptr},
        {"body", docBodyGet, nullptr},
        {"readyState", docReadyStateGet, nullptr},
        {"location", globalLocationGet, docLocationSet},
        {"children", childrenGet, nullptr},
    };
    for (const auto& a : documentAccessors) defineAccessor(ctx, pDocument, a.name, a.get, a.set);
    duk_put_prop_string(ctx, stash, "pDocument");
    duk_pop(ctx);  // pNode

    // location
    duk_idx_t location = duk_push_object(ctx);
    // Parts without a setter can be read but not assigned. Setting href, search or hash navigates.
    const Accessor locationAccessors[] = {
        {"href", locationGet<kHref>, locationSetHref},
        {"protocol", locationGet<kProtocol>, nullptr},
        {"host", locationGet<kHost>, nullptr},
        {"hostname", locationGet<kHostname>, nullptr},
        {"port", locationGet<kPort>, nullptr},
        {"pathname", locationGet<kPathname>, nullptr},
        {"search", locationGet<kSearch>, locationSetSearch},
        {"hash", locationGet<kHash>, locationSetHash},
        {"origin", locationGet<kOrigin>, nullptr},
    };
    for (const auto& a : locationAccessors) defineAccessor(ctx, location, a.name, a.get, a.set);
    // assign and replace share the href setter, so both resolve the reference against the document
    // and navigate in the same way.
    static const duk_function_list_entry locationMethods[] = {{"assign", locationSetHref, 1},
                                                              {"replace", locationSetHref, 1},
                                                              {"reload", locationReload, 0},
                                                              {"toString", locationGet<kHref>, 0},
                                                              {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, location, locationMethods);
    duk_put_prop_string(ctx, stash, "location");

    // window (the global object)
    duk_push_global_object(ctx);
    duk_idx_t global = duk_get_top_index(ctx);
    static const duk_function_list_entry windowMethods[] = {
        {"alert", alertFn, 1},       {"confirm", confirmFn, 1},   {"prompt", promptFn, DUK_VARARGS},
        {"close", closeFn, 0},       {"scrollTo", scrollToFn, 2}, {"scroll", scrollToFn, 2},
        {"scrollBy", scrollByFn, 2}, {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, global, windowMethods);
    const Accessor windowAccessors[] = {
        {"innerWidth", innerWidthGet, nullptr},
        {"innerHeight", innerHeightGet, nullptr},
        {"outerWidth", innerWidthGet, nullptr},
        {"outerHeight", innerHeightGet, nullptr},
        {"scrollX", scrollXGet, nullptr},
        {"scrollY", scrollYGet, nullptr},
        {"pageXOffset", scrollXGet, nullptr},
        {"pageYOffset", scrollYGet, nullptr},
        {"location", globalLocationGet, docLocationSet},
    };
    for (const auto& a : windowAccessors) defineAccessor(ctx, global, a.name, a.get, a.set);
    // Makes the document's wrapper, which needs the cache and pDocument already in the stash.
    // Later lookups of the document give this same object.
    pushNode(ctx, _document.get());
    duk_put_prop_string(ctx, global, "document");

    duk_idx_t navigator = duk_push_object(ctx);
    defineAccessor(ctx, navigator, "userAgent", userAgentGet, nullptr);
    duk_push_string(ctx, "Netscape");
    duk_put_prop_string(ctx, navigator, "appName");
    duk_push_string(ctx, "zh-CN");
    duk_put_prop_string(ctx, navigator, "language");
    duk_push_boolean(ctx, 1);
    duk_put_prop_string(ctx, navigator, "cookieEnabled");
    duk_put_prop_string(ctx, global, "navigator");

    duk_idx_t history = duk_push_object(ctx);
    defineAccessor(ctx, history, "length", historyLengthGet, nullptr);
    static const duk_function_list_entry historyMethods[] = {{"go", historyGo, 1},
                                                             {"back", historyBack, 0},
                                                             {"forward", historyForward, 0},
                                                             {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, history, historyMethods);
    duk_put_prop_string(ctx, global, "history");

    duk_idx_t console = duk_push_object(ctx);
    static const duk_function_list_entry consoleMethods[] = {
        {"log", consoleLog, DUK_VARARGS},   {"info", consoleLog, DUK_VARARGS},
        {"warn", consoleLog, DUK_VARARGS},  {"error", consoleLog, DUK_VARARGS},
        {"debug", consoleLog, DUK_VARARGS}, {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, console, consoleMethods);
    duk_put_prop_string(ctx, global, "console");

    // The bindings' own helpers, used by the prelude.
    duk_idx_t kesu = duk_push_object(ctx);
    static const duk_function_list_entry kesuMethods[] = {
        {"addTimer", jsAddTimer, 2}, {"clearTimer", jsClearTimer, 1}, {"activate", activateFn, 1},
        {"call", nativeCall, 3},     {"get", nativeGet, 2},           {"set", nativeSet, 3},
        {nullptr, nullptr, 0}};
    duk_put_function_list(ctx, kesu, kesuMethods);
    // The prelude can't see the stash, so the prototypes are handed to it as properties of
    // `__kesu`; what it defines on them shows on wrappers made before and after.
    duk_get_prop_string(ctx, stash, "pNode");
    duk_put_prop_string(ctx, kesu, "pNode");
    duk_get_prop_string(ctx, stash, "pElement");
    duk_put_prop_string(ctx, kesu, "pElement");
    duk_get_prop_string(ctx, stash, "pDocument");
    duk_put_prop_string(ctx, kesu, "pDocument");
    duk_get_prop_string(ctx, stash, "pList");
    duk_put_prop_string(ctx, kesu, "pList");
    duk_push_string(ctx, "__kesu");
    duk_dup(ctx, kesu);
    // With no configurable flag a new property is fixed, so page code can neither assign to nor
    // delete `__kesu`. The dispatch, click, timer and window object calls below fetch their
    // functions through this name.
    duk_def_prop(ctx, global,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_CLEAR_WRITABLE);
    duk_pop(ctx);    // kesu
    duk_pop_2(ctx);  // global, stash

    // The prelude runs under the same time limit as page scripts.
    ScriptEntry entry(*this);
    duk_push_string(ctx, "<prelude>");
    // The call happens only if compiling succeeded. Success, a syntax error and a thrown error
    // each leave exactly one value, so a single pop fits every outcome. A failure is logged and
    // the context stays in use.
    if (duk_pcompile_string_filename(ctx, DUK_COMPILE_EVAL, kPagePrelude) != 0 || duk_pcall(ctx, 0) != 0)
        logger().error("page prelude failed: {}", duk_safe_to_string(ctx, -1));
    duk_pop(ctx);
}

// Expects the function and its `nargs` arguments on top of the stack and removes them along with
// the result. A script error is logged under `what` and reported as false; it doesn't travel into
// native code. Callers that need the result use duk_pcall themselves.
bool ScriptContext::protectedCall(int nargs, const char* what) {
    ScriptEntry entry(*this);
    bool ok = duk_pcall(_ctx, nargs) == DUK_EXEC_SUCCESS;
    if (!ok) logger().warn("script error in {}: {}", what, duk_safe_to_string(_ctx, -1));
    duk_pop(_ctx);
    return ok;
}

// Runs source as a program and returns the value of its last expression as text. Null and
// undefined give an empty string, as do an error and a closed context, so a caller who must tell
// these apart passes `ok`, which is true only after a run without errors.
std::string ScriptContext::evaluate(const std::string& source, const std::string& fileName, bool* ok) {
    if (ok) *ok = false;
    if (_closed) return "";
    ScriptEntry entry(*this);
    duk_context* ctx = _ctx;
    // The file name is taken off the stack by the compile call and appears in the script's error
    // traces.
    duk_push_lstring(ctx, fileName.data(), fileName.size());
    bool success = duk_pcompile_lstring_filename(ctx, DUK_COMPILE_EVAL, source.data(), source.size()) == 0 &&
                   duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
    std::string result;
    if (!success) {
        logger().warn("script error in {}: {}", fileName, duk_safe_to_string(ctx, -1));
    } else if (!duk_is_null_or_undefined(ctx, -1)) {
        duk_size_t len = 0;
        // Converting an object may run the page's own toString, which is still covered by the
        // entry's deadline. The safe variant turns a thrown error into text.
        const char* s = duk_safe_to_lstring(ctx, -1, &len);
        result.assign(s, len);
    }
    duk_pop(ctx);
    if (ok) *ok = success;
    return result;
}

void ScriptContext::dispatchWindowEvent(const std::string& type) {
    if (_closed) return;
    // `__kesu` is pushed, its function fetched, and the object removed from beneath, leaving the
    // function where protectedCall expects it. The other calls into the prelude begin with the
    // same three steps.
    duk_get_global_string(_ctx, "__kesu");
    duk_get_prop_string(_ctx, -1, "fireWindow");
    duk_remove(_ctx, -2);
    pushString(_ctx, type);
    protectedCall(1, type.c_str());
}

// Unlike a window event, this one is offered to the document first and then to the window, unless
// a handler on the document stops it from bubbling.
void ScriptContext::dispatchDocumentEvent(const std::string& type) {
    if (_closed) return;
    duk_get_global_string(_ctx, "__kesu");
    duk_get_prop_string(_ctx, -1, "fireDocument");
    duk_remove(_ctx, -2);
    pushString(_ctx, type);
    protectedCall(1, type.c_str());
}

void ScriptContext::click(Node* element) {
    // Wrappers are cached by node index alone, with no note of the owner, so a node of another
    // document is refused here.
    if (_closed || !element || element->ownerDocument() != _document.get()) return;
    duk_get_global_string(_ctx, "__kesu");
    duk_get_prop_string(_ctx, -1, "clickNode");
    duk_remove(_ctx, -2);
    pushNode(_ctx, element);
    // From here the prelude dispatches a bubbling, cancelable click. If no handler prevents it,
    // control returns through activateFn to activate(), inside the same outermost entry.
    protectedCall(1, "click");
}

// Carries out a click's default action. A surrounding link with an href takes precedence over a
// button, and anything that is neither a link nor a submitting control does nothing. `element`
// must not be null.
void ScriptContext::activate(Node* element) {
    Node* link = element->closest("a");
    if (!link) link = element->closest("area");
    if (link && link->hasAttribute("href")) {
        std::string href = link->attributeOr("href");
        // White space is tidied before the scheme is tested, so " javascript:f()" is still
        // recognised as script.
        std::string trimmed = collapseWhitespace(href);
        if (trimmed.rfind("javascript:", 0) == 0) {
            std::string code = trimmed.substr(11);
            // Script in a link is written as part of a URL, so "%20" and similar escapes are
            // decoded before it runs.
            evaluate(replacePercentEscapesLeniently(code), "javascript:");
            return;
        }
        std::string url = _document->resolveURL(href);
        // A link whose address doesn't resolve does nothing, and the return below means no button
        // around it is tried either.
        if (!url.empty()) _host.pageNavigate(url, 0, "GET", Data());
        return;
    }
    Node* control = element->closest("button");
    // A click can land on something inside a button, so the button is looked up among the
    // ancestors. An input counts only when it is the clicked element itself.
    if (!control && element->hasTag("input")) control = element;
    if (control) {
        // A button without a type submits its form, whereas an input without one is a text field
        // and doesn't.
        std::string type =
            asciiLower(control->attributeOr("type", control->hasTag("button") ? "submit" : "text"));
        if (type == "submit" || type == "image") {
            Node* form = control->closest("form");
            if (form) submitForm(form, control);
        }
    }
}

// Collects the form's named fields, encodes them and asks the host to navigate. `submitter` is the
// button that was used, or null when a script submits the form.
void ScriptContext::submitForm(Node* form, Node* submitter) {
    std::vector<std::pair<std::string, std::string>> fields;
    form->forEachDescendant([&](Node* n) {
        // Disabled controls and those without a name contribute nothing.
        if (!n->isElement() || n->hasAttribute("disabled")) return;
        const std::string* name = n->attribute("name");
        if (!name || name->empty()) return;
        if (n->hasTag("input")) {
            std::string type = asciiLower(n->attributeOr("type", "text"));
            // Of the button-like inputs, just the one that was pressed is sent, so the server can
            // tell which it was.
            if (type == "submit" || type == "image" || type == "button" || type == "reset") {
                if (n == submitter) fields.emplace_back(*name, n->attributeOr("value"));
                return;
            }
            if (type == "file") return;
            // An unchecked box or radio button is left out entirely. A checked one without a value
            // attribute sends "on".
            if ((type == "checkbox" || type == "radio") && !n->hasAttribute("checked")) return;
            std::string fallback = (type == "checkbox" || type == "radio") ? "on" : "";
            fields.emplace_back(*name, n->attributeOr("value", fallback));
        } else if (n->hasTag("textarea")) {
            fields.emplace_back(*name, n->hasAttribute("value") ? n->attributeOr("value") : n->textContent());
        } else if (n->hasTag("select")) {
            Node* chosen = nullptr;
            auto options = n->elementsByTagName("option");
            for (Node* o : options)
                if (o->hasAttribute("selected")) chosen = o;
            // A list with nothing marked sends its first option, and one without options sends
            // nothing.
            if (!chosen && !options.empty()) chosen = options.front();
            if (chosen)
                fields.emplace_back(*name, chosen->hasAttribute("value")
                                               ? chosen->attributeOr("value")
                                               : collapseWhitespace(chosen->textContent()));
        } else if (n->hasTag("button") && n == submitter) {
            fields.emplace_back(*name, n->attributeOr("value"));
        }
    });
    // Form data travels in the page's own encoding.
    std::string charset = _document->characterSet();
    // Text is converted to the page's charset first and the resulting bytes are then escaped. If
    // the conversion gives no result, the UTF-8 bytes are sent instead.
    auto encode = [&](const std::string& text) {
        std::string bytes = text;
        if (!charset.empty() && charset != "UTF-8" && charset != "utf-8")
            if (auto converted = TextEncoding::fromUTF8(text, charset, TextEncoding::Mode::Lossy))
                bytes = *converted;
        return HTTPBody::formURLEncode(bytes);
    };
    std::string query;
    // The fields ("q", "cat") and ("page", "2") give "q=cat&page=2". Names are encoded in the same
    // way as values.
    for (const auto& [name, value] : fields) {
        if (!query.empty()) query += '&';
        query += encode(name) + "=" + encode(value);
    }
    std::string action = form->attributeOr("action");
    // A form without an action submits to the page's own address; an action that doesn't resolve
    // cancels the submission just below.
    std::string target = action.empty() ? _document->URL() : _document->resolveURL(action);
    if (target.empty()) return;
    std::string method = asciiLower(form->attributeOr("method", "get"));
    if (method == "post") {
        // A POST keeps the query of the action URL and drops the fragment, with the fields
        // travelling in the body.
        _host.pageNavigate(target.substr(0, target.find('#')), 1, "POST", Data::fromString(query));
    } else {
        std::string base = target.substr(0, target.find_first_of("?#"));
        _host.pageNavigate(base + "?" + query, 1, "GET", Data());
    }
}

// ---- timers ----

int ScriptContext::addTimer(double delaySeconds, bool repeats) {
    // Ids come from a rising counter, so clearing an old id can't hit a newer timer. A closed
    // context still hands out an id but schedules nothing.
    int id = _nextTimerId++;
    if (_closed) return id;
    Timer timer;
    timer.repeats = repeats;
    // Repeating timers run at most every 4 ms, so a zero interval cannot starve the run loop.
    timer.interval = repeats ? std::max(delaySeconds, 0.004) : delaySeconds;
    // The task holds a weak pointer to a cell containing the context's address. It does nothing if
    // the cell is gone or shutdown() has set it to null, so it can't reach a destroyed context.
    std::weak_ptr<ScriptContext*> alive = _alive;
    timer.taskId = RunLoop::current().postAfter(timer.interval, [alive, id] {
        if (auto c = alive.lock(); c && *c) (*c)->fireTimer(id);
    });
    _timers[id] = timer;
    return id;
}

void ScriptContext::clearTimer(int id) {
    auto it = _timers.find(id);
    // An id that is unknown, already fired or already cleared is ignored, as scripts expect of
    // clearTimeout.
    if (it == _timers.end()) return;
    RunLoop::current().cancel(it->second.taskId);
    _timers.erase(it);
}

void ScriptContext::fireTimer(int id) {
    auto it = _timers.find(id);
    if (it == _timers.end()) return;
    // Copied now, because the entry may be erased below or by the callback, and the flag is needed
    // after that.
    bool repeats = it->second.repeats;
    if (repeats) {
        std::weak_ptr<ScriptContext*> alive = _alive;
        // The next run is scheduled before the script is called. A callback that clears its own
        // interval then finds the new task id in the map and cancels it; scheduling afterwards
        // would bring the cleared timer back.
        it->second.taskId = RunLoop::current().postAfter(it->second.interval, [alive, id] {
            if (auto c = alive.lock(); c && *c) (*c)->fireTimer(id);
        });
    } else {
        // A one-shot timer is forgotten before its callback runs, so clearing it from inside the
        // callback has no effect.
        _timers.erase(it);
    }
    duk_get_global_string(_ctx, "__kesu");
    duk_get_prop_string(_ctx, -1, "fire");
    duk_remove(_ctx, -2);
    duk_push_int(_ctx, id);
    // Tells the prelude whether to keep its stored callback for another run or delete it.
    duk_push_boolean(_ctx, repeats);
    protectedCall(2, "timer");
}

// ---- native objects ----

bool ScriptContext::hasWindowProperty(const std::string& name) {
    if (_closed || name.empty()) return false;
    // The prelude tests with `in`, so inherited names such as "toString" count as taken as well as
    // the page's own globals.
    duk_get_global_string(_ctx, "__kesu");
    duk_get_prop_string(_ctx, -1, "has");
    duk_remove(_ctx, -2);
    pushString(_ctx, name);
    // duk_pcall is used directly because protectedCall would discard the answer, so the time
    // budget has to be opened here by hand.
    ScriptEntry entry(*this);
    // A lookup that fails (a hostile prototype, say) counts as taken, so nothing is placed there.
    bool has = duk_pcall(_ctx, 1) != DUK_EXEC_SUCCESS || duk_to_boolean(_ctx, -1);
    duk_pop(_ctx);
    return has;
}

bool ScriptContext::setWindowObject(const std::string& name, std::shared_ptr<WebScriptObject> object) {
    // A name already in use is refused, so a native object doesn't overwrite something the page or
    // the bindings defined. The caller learns of it from the false result.
    if (_closed || name.empty() || !object || hasWindowProperty(name)) return false;
    // An id must not be 0, since nativeIdOf answers 0 for a property that isn't a native object.
    int id = _nextNativeId++;
    // Registered before the proxy is placed, because the proxy carries just the id and looks the
    // object up on each access. If placing fails, the entry is taken out again.
    _natives[id] = NativeEntry{name, std::move(object)};
    duk_get_global_string(_ctx, "__kesu");
    duk_get_prop_string(_ctx, -1, "place");
    duk_remove(_ctx, -2);
    duk_push_int(_ctx, id);
    pushString(_ctx, name);
    if (!protectedCall(2, "placing a window object")) {
        _natives.erase(id);
        return false;
    }
    return true;
}

std::shared_ptr<WebScriptObject> ScriptContext::windowObject(const std::string& name) {
    if (_closed) return nullptr;
    int id = 0;
    std::shared_ptr<WebScriptObject> object;
    // Finds the object registered under the name. The page is asked only when there is one, so an
    // unknown name runs no script.
    for (const auto& [entryId, entry] : _natives) {
        if (entry.name == name) {
            id = entryId;
            object = entry.object;
            break;
        }
    }
    if (!object) return nullptr;
    // The window's property must still be the object placed (a page may have replaced it).
    duk_get_global_string(_ctx, "__kesu");
    duk_get_prop_string(_ctx, -1, "nativeIdOf");
    duk_remove(_ctx, -2);
    pushString(_ctx, name);
    ScriptEntry entry(*this);
    // A failed lookup counts as 0, which matches no registered object. The id comparison also
    // rejects a different native object that the page has assigned to this name.
    int found = duk_pcall(_ctx, 1) == DUK_EXEC_SUCCESS ? duk_to_int(_ctx, -1) : 0;
    duk_pop(_ctx);
    return found == id ? object : nullptr;
}

std::shared_ptr<WebScriptObject> ScriptContext::removeWindowObject(const std::string& name) {
    // Looked up before the property is deleted, because windowObject() compares against what the
    // window holds at that moment.
    std::shared_ptr<WebScriptObject> object = windowObject(name);
    if (_closed || name.empty()) return nullptr;
    duk_get_global_string(_ctx, "__kesu");
    duk_get_prop_string(_ctx, -1, "remove");
    duk_remove(_ctx, -2);
    pushString(_ctx, name);
    protectedCall(1, "removing a window object");
    for (auto it = _natives.begin(); it != _natives.end(); ++it) {
        // Both name and object must match, and the erase ends the loop at once because the
        // iterator is no longer valid. finalizeForWebScript() isn't called here; the object is
        // handed back to the caller.
        if (it->second.name == name && it->second.object == object) {
            _natives.erase(it);
            break;
        }
    }
    return object;
}

// Answers from the native registry without asking the page, so an object whose window property the
// page has since replaced is still listed.
std::map<std::string, std::shared_ptr<WebScriptObject>> ScriptContext::windowObjects() const {
    std::map<std::string, std::shared_ptr<WebScriptObject>> out;
    for (const auto& [id, entry] : _natives) out[entry.name] = entry.object;
    return out;
}

std::optional<Value> ScriptContext::callNative(int id, const std::string& method,
                                               const std::vector<Value>& args) {
    auto it = _natives.find(id);
    // A page can keep a proxy after its object was removed. Its id is then unknown and the call
    // gives undefined in script.
    if (it == _natives.end()) return std::nullopt;
    std::shared_ptr<WebScriptObject> object = it->second.object;  // the call may remove it
    return object->invokeUndefinedMethodFromWebScript(method, args);
}

std::optional<Value> ScriptContext::readNative(int id, const std::string& key) {
    auto it = _natives.find(id);
    if (it == _natives.end()) return std::nullopt;
    // The local reference keeps the object alive while its own code runs, in case that code
    // removes it from the window. callNative and writeNative do the same.
    std::shared_ptr<WebScriptObject> object = it->second.object;
    return object->valueForKey(key);
}

void ScriptContext::writeNative(int id, const std::string& key, const Value& value) {
    auto it = _natives.find(id);
    // A write through a proxy whose object has been removed is dropped without an error.
    if (it == _natives.end()) return;
    std::shared_ptr<WebScriptObject> object = it->second.object;
    object->setValueForKey(key, value);
}

}  // namespace platform

namespace platform {

// Stores the text that document.readyState returns from then on. It sends no event itself, so a
// caller that wants the page to notice dispatches one separately. The slot is in the stash, out of
// reach of page scripts.
void ScriptContext::setReadyState(const std::string& state) {
    duk_push_global_stash(_ctx);
    duk_push_lstring(_ctx, state.data(), state.size());
    duk_put_prop_string(_ctx, -2, "readyState");
    duk_pop(_ctx);
}

}  // namespace platform
