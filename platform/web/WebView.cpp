/*
 * Loads a page in the background and turns it into a column of labels. loadRequest runs the fetch
 * and the parse on a worker queue and posts progress and the finished document to the main queue,
 * where show builds the labels and layoutSubviews stacks them. Each load takes a new generation
 * number, and a result that carries an older one is dropped, so a slow page cannot replace a newer
 * one.
 */
#include "platform/web/WebView.h"

#include <libxml/HTMLparser.h>
#include <libxml/uri.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Plugin.h"
#include "platform/net/HttpModule.h"
#include "platform/uikit/Gesture.h"
#include "platform/web/URLOpener.h"

namespace web {
namespace {

using uikit::Color;
using uikit::Font;

// Starting with blank set drops leading blanks, and the final check drops the one trailing blank
// that can remain: "  a \n b " becomes "a b". Bytes outside the list, such as those of a UTF-8
// no-break space, are kept.
std::string collapse(const std::string& s) {
    std::string out;
    bool blank = true;
    for (unsigned char c : s) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
            if (!blank) out += ' ';
            blank = true;
        } else {
            out += char(c);
            blank = false;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string name(xmlNode* n) { return n->name ? reinterpret_cast<const char*>(n->name) : ""; }

// xmlGetProp returns a copy that the caller must free. A missing attribute and an empty one both
// come back as "", which is why callers test only for empty.
std::string attribute(xmlNode* n, const char* attr) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(attr));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

std::string textOf(xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return collapse(s);
}

std::string resolve(const std::string& href, const std::string& base) {
    xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(href.c_str()),
                                 base.empty() ? nullptr : reinterpret_cast<const xmlChar*>(base.c_str()));
    std::string s = built ? reinterpret_cast<const char*>(built) : href;
    xmlFree(built);
    return s;
}

// These elements become one paragraph with all their nested text. Elements that are not listed
// here, such as div or ul, are searched by walk for blocks inside them.
bool isBlock(const std::string& n) {
    static const char* blocks[] = {"p", "li", "dd", "dt", "blockquote", "pre", "td", "th", "address", "figcaption"};
    for (auto* b : blocks)
        if (n == b) return true;
    return false;
}

// "h3" gives 3, while "hr" fails the digit test. 0 means no heading, so walk can use the level
// itself as its condition.
int headingLevel(const std::string& n) {
    if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') return n[1] - '0';
    return 0;
}

// Collects links in document order at any depth. It does not descend into a link it has
// recognised, but an anchor without href is searched like any other element. Links without text,
// such as those around an image, are left out.
void links(xmlNode* n, const std::string& base, std::vector<HTMLBlock>& out) {
    for (xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (name(c) == "a" && !attribute(c, "href").empty()) {
            auto text = textOf(c);
            if (!text.empty()) out.push_back({HTMLBlock::Kind::Link, 0, text, resolve(attribute(c, "href"), base)});
        } else {
            links(c, base, out);
        }
    }
}

// Visits n and its following siblings, then goes down through their children. A null n ends the
// loop at once, so an element without children needs no check. Every recognised tag ends in
// continue, which keeps its content from being added a second time by the descent at the bottom.
void walk(xmlNode* n, const std::string& base, HTMLDocument& doc) {
    for (xmlNode* c = n; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const auto tag = name(c);
        if (tag == "script" || tag == "style" || tag == "noscript" || tag == "template") continue;
        if (tag == "title") {
            // The first title with text wins; a later one, such as the title of an inline SVG,
            // does not replace it.
            if (doc.title.empty()) doc.title = textOf(c);
            continue;
        }
        if (int level = headingLevel(tag)) {
            // A link inside a heading adds only its text here and gets no block of its own.
            auto text = textOf(c);
            if (!text.empty()) doc.blocks.push_back({HTMLBlock::Kind::Heading, level, text, ""});
            continue;
        }
        if (tag == "a" && !attribute(c, "href").empty()) {
            auto text = textOf(c);
            if (!text.empty()) doc.blocks.push_back({HTMLBlock::Kind::Link, 0, text, resolve(attribute(c, "href"), base)});
            continue;
        }
        if (isBlock(tag)) {
            auto text = textOf(c);
            std::vector<HTMLBlock> inner;
            links(c, base, inner);
            // A block that is only a link shows as that link.
            if (inner.size() == 1 && inner.front().text == text) {
                doc.blocks.push_back(inner.front());
            } else {
                // "See <a>Home</a>" in a paragraph gives the paragraph "See Home" followed by a
                // separate link "Home", because only a Link block can be tapped.
                if (!text.empty()) doc.blocks.push_back({HTMLBlock::Kind::Paragraph, 0, text, ""});
                doc.blocks.insert(doc.blocks.end(), inner.begin(), inner.end());
            }
            continue;
        }
        walk(c->children, base, doc);
    }
}

// One fetch, shared with the worker thread.
struct Fetch {
    std::string url;
    std::string body;
    std::atomic<bool> cancelled{false};
    std::function<void(double)> progress;  // called on the worker
    double lastReported = 0;
};

bool fetch(Fetch& f, std::string& error) {
    foundation::Confinement::checkURL(f.url, "a web page");
    auto* table = net::httpTable(&error);
    if (!table) return false;
    net::PageRequest request;
    request.url = f.url;
    request.userAgent = "Lumadoc WebView";
    request.maxBytes = WebView::kMaxPageBytes;
    request.cancelled = [&f] { return f.cancelled.load(); };
    request.progress = [&f](std::uint64_t now, std::uint64_t total) {
        // Maps the download to the range 0.1 to 0.9, so half the bytes give 0.5. loadRequest has
        // already set 0.1, and 1.0 is kept for the moment when the page is shown.
        double p = 0.1 + 0.8 * double(now) / double(total);
        // Steps of 0.01 or less are swallowed, so a page that arrives in many small pieces does
        // not flood the main queue.
        if (p > f.lastReported + 0.01) {
            f.lastReported = p;
            f.progress(p);
        }
    };
    return table->fetchPage(request, f.body, error);
}

}  // namespace

HTMLDocument parseHTML(const std::string& html, const std::string& baseURL) {
    HTMLDocument doc;
    if (html.empty()) return doc;
    // Recovery mode builds a tree from broken markup too, and NONET keeps the parser itself from
    // using the network. The null encoding leaves the character set for the parser to determine.
    htmlDocPtr tree = htmlReadMemory(html.data(), int(html.size()), baseURL.c_str(), nullptr,
                                     HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                         HTML_PARSE_NONET | HTML_PARSE_NOBLANKS);
    if (!tree) return doc;
    walk(xmlDocGetRootElement(tree), baseURL, doc);
    // walk has copied all text into strings, so the document does not depend on the tree.
    xmlFreeDoc(tree);
    return doc;
}

WebView::WebView() { setup(); }
WebView::WebView(const uikit::Rect& frame) : uikit::View(frame) { setup(); }

void WebView::setup() {
    setBackgroundColor(Color::white());
    scroll_ = std::make_shared<uikit::ScrollView>();
    scroll_->setFrame(bounds());
    scroll_->autoresizingMask = uikit::AutoresizingFlexibleWidth | uikit::AutoresizingFlexibleHeight;
    addSubview(scroll_);
}

void WebView::setProgress(double p) {
    progress_ = p;
    if (onProgress) onProgress(p);
}

// The view's state is changed here and in the main queue callbacks without a lock, so call this on
// the main queue.
void WebView::loadRequest(const std::string& url) {
    url_ = url;
    loading_ = true;
    // If load 1 is still running when load 2 starts, its callbacks find 2 instead of 1 and return.
    // The abandoned load therefore never reaches onFinish.
    const auto generation = ++generation_;
    setProgress(0.1);
    auto f = std::make_shared<Fetch>();
    f->url = url;
    // The closures may outlive the view. A strong reference would keep it alive for the whole
    // fetch.
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(self());
    f->progress = [weak, generation](double p) {
        foundation::dispatch_async(foundation::mainQueue(), [weak, generation, p] {
            auto v = weak.lock();
            // The loading_ test drops progress that arrives after the end, which would otherwise
            // pull the value back below 1.0.
            if (v && v->generation_ == generation && v->loading_) v->setProgress(p);
        });
    };
    foundation::dispatch_async(foundation::globalQueue(), [f, weak, generation] {
        std::string error;
        bool ok = fetch(*f, error);
        HTMLDocument doc;
        if (ok) doc = parseHTML(f->body, f->url);
        foundation::dispatch_async(foundation::mainQueue(), [weak, generation, ok, error, doc = std::move(doc)]() mutable {
            auto v = weak.lock();
            if (!v || v->generation_ != generation) return;
            // Cleared before the observers are called, so they see the load as ended and may start
            // another one from onFinish.
            v->loading_ = false;
            if (ok) {
                v->show(std::move(doc));
                v->setProgress(1.0);
            } else {
                // After a failure the previous document and its labels stay in place, although
                // url_ already names the new address.
                foundation::Log("WebView: " + v->url_ + ": " + error);
            }
            if (v->onFinish) v->onFinish(ok, error);
        });
    });
}

// Adds exactly one label per block, in the same order. layoutSubviews relies on this when it uses
// one index for both lists.
void WebView::show(HTMLDocument doc) {
    for (auto& l : labels_) l->removeFromSuperview();
    labels_.clear();
    document_ = std::move(doc);
    for (const auto& b : document_.blocks) {
        auto label = std::make_shared<uikit::Label>();
        label->numberOfLines = 0;
        label->lineBreakMode = uikit::LineBreakMode::WordWrap;
        label->setText(b.text);
        switch (b.kind) {
            case HTMLBlock::Kind::Heading:
                label->setFont(Font::boldSystem(b.level <= 1 ? 24 : b.level == 2 ? 20 : 17));
                label->setTextColor(Color::black());
                break;
            case HTMLBlock::Kind::Paragraph:
                label->setFont(Font::system(16));
                label->setTextColor(Color::rgb255(51, 51, 51));
                break;
            case HTMLBlock::Kind::Link: {
                label->setFont(Font::system(16));
                label->setTextColor(Color::rgb255(0, 102, 204));
                label->setUserInteractionEnabled(true);
                // The view owns the label, and the label holds the recognizer; a strong reference
                // here would close a cycle.
                std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(self());
                std::string href = b.href;
                label->addGestureRecognizer(std::make_shared<uikit::TapGestureRecognizer>(
                    [weak, href](uikit::GestureRecognizer&) {
                        auto v = weak.lock();
                        if (!v) return;
                        // A page from the network never opens local files.
                        const bool local = v->url_.rfind("file:", 0) == 0;
                        if (!local && href.rfind("file:", 0) == 0) return;
                        if (href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0 || href.rfind("file:", 0) == 0)
                            v->loadRequest(href);
                        else
                            URLOpener::open(href);  // mailto: and the like go to the desktop
                    }));
                break;
            }
        }
        scroll_->addSubview(label);
        labels_.push_back(label);
    }
    setNeedsLayout();
}

void WebView::layoutSubviews() {
    uikit::View::layoutSubviews();
    scroll_->setFrame(bounds());
    const double margin = 16;
    const double width = bounds().width() - 2 * margin;
    double y = margin;
    for (size_t i = 0; i < labels_.size(); ++i) {
        auto& l = labels_[i];
        // The height of 1e6 stands for unlimited, so only the width restricts the text.
        auto size = l->sizeThatFits({width, 1e6});
        const bool heading = document_.blocks[i].kind == HTMLBlock::Kind::Heading;
        // Extra space goes above every heading except one at the top. With a first heading 30
        // high, the next label starts at 16 + 30 + 8 = 54; if that is a paragraph 40 high, a
        // heading after it starts at 54 + 40 + 12 + 8 = 114.
        if (heading && i > 0) y += 8;
        l->setFrame({margin, y, width, size.height});
        y += size.height + (heading ? 8 : 12);
    }
    scroll_->setContentSize({bounds().width(), y + margin});
}

}  // namespace web
