/*
 * Reads splashInfo.xml from the bundle and turns each matching Page element into a PageInfo. The
 * pages go to a SplashScorllView that fills the root view. When that view reports the guide's end,
 * the stored callback runs. The destructor clears the delegate so a surviving page view cannot
 * call back into a destroyed controller.
 */
#include "Classes/Account/SplashViewController.h"

#include <QFile>

#include "Classes/Account/SplashScorllView.h"
#include "Classes/Support/DDXMLDocument.h"
#include "platform/foundation/Bundle.h"

SplashViewController::SplashViewController(std::function<void()> finished, QObject* parent)
    : uikit::ViewController(parent), finished_(std::move(finished)) {}

SplashViewController::~SplashViewController() {
    if (pageView_)
        pageView_->setFinishDelegate(nullptr);
}

std::vector<PageInfo> SplashViewController::pagesOf(const QString& xml) {
    std::vector<PageInfo> pages;
    std::optional<DDXMLError> error;
    // A parse failure or an XPath failure returns an empty list instead of passing the error on.
    auto document = DDXMLDocument::initWithXMLString(xml, 0, error);
    if (!document)
        return pages;
    const auto found = document->nodesForXPath(QStringLiteral("//TextureAtlas//Page"), error);
    if (!found)
        return pages;
    for (const DDXMLNode::Ptr& node : *found) {
        // Only element nodes become pages; any other node kind that matches is skipped.
        auto element = std::dynamic_pointer_cast<DDXMLElement>(node);
        if (element)
            pages.emplace_back(element->attributesAsDictionary(), element->children());
    }
    return pages;
}

void SplashViewController::loadView() {
    auto* root = new uikit::View(QRectF(0, 0, 320, 480));
    root->setObjectName(QStringLiteral("guide"));
    setView(root);
}

void SplashViewController::viewDidLoad() {
    QFile description(
        foundation::Bundle::mainBundle().pathForResource(QStringLiteral("splashInfo"), "xml"));
    // An unreadable file gives empty xml, which parses to no pages, so the guide shows none.
    const QString xml = description.open(QIODevice::ReadOnly)
                            ? QString::fromUtf8(description.readAll())
                            : QString();
    pageView_ = new SplashScorllView(QRectF(0, 0, 320, 480), pagesOf(xml), view());
    pageView_->setObjectName(QStringLiteral("guidePages"));
    pageView_->setFinishDelegate(this);
}

void SplashViewController::splashViewFinisd() {
    // With an empty callback, finishing the guide does nothing.
    if (finished_)
        finished_();
}
