#pragma once
// The web view of this platform: it fetches http(s) and file URLs with
// libcurl on the global queue, reads the HTML with libxml2's parser and shows
// the page's headings, paragraphs and links as text (drawn with Pango), in a
// scroll view. No scripts, no styles, no images. A tap on a link loads it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"

namespace web {

struct HTMLBlock {
    enum class Kind { Heading, Paragraph, Link };
    Kind kind = Kind::Paragraph;
    int level = 0;     // 1-6 for headings
    std::string text;  // blanks collapsed
    std::string href;  // links: the absolute address
};

struct HTMLDocument {
    std::string title;
    std::vector<HTMLBlock> blocks;
};

// Parses HTML text; relative links are resolved against baseURL.
HTMLDocument parseHTML(const std::string& html, const std::string& baseURL);

class WebView : public uikit::View {
public:
    WebView();
    explicit WebView(const uikit::Rect& frame);
    std::string className() const override { return "WKWebView"; }

    // Starts loading (an earlier load still running is abandoned).
    void loadRequest(const std::string& url);
    const std::string& URL() const { return url_; }
    bool isLoading() const { return loading_; }
    // 0 to 1; observers hear every change on the main queue.
    double estimatedProgress() const { return progress_; }
    std::function<void(double progress)> onProgress;
    // The load ended: success, or the error text.
    std::function<void(bool ok, const std::string& error)> onFinish;
    bool allowsBackForwardNavigationGestures = true;

    const HTMLDocument& document() const { return document_; }
    const std::string& pageTitle() const { return document_.title; }
    // The text views of the blocks, in order (tests, scripts).
    const std::vector<std::shared_ptr<uikit::Label>>& blockLabels() const { return labels_; }

    void layoutSubviews() override;

    // Largest page read, in bytes.
    static constexpr size_t kMaxPageBytes = 4 * 1024 * 1024;

private:
    void setup();
    void setProgress(double p);
    void show(HTMLDocument doc);
    std::shared_ptr<uikit::ScrollView> scroll_;
    std::vector<std::shared_ptr<uikit::Label>> labels_;
    HTMLDocument document_;
    std::string url_;
    bool loading_ = false;
    double progress_ = 0;
    unsigned long long generation_ = 0;
};

}  // namespace web
