/*
 * Tests that the web view shows local HTML files only: scripts are not run, images load only from
 * the page's own folder, remote or missing pages are refused, and links outside the folder are
 * handed to a callback. PageFolder builds a temporary tree with a "card" folder holding inside.png
 * and second.html, plus outside.png beside the folder, so references that leave the folder can be
 * told apart. browser() exposes the underlying widget, whose QTextDocument is queried for image
 * resources and whose anchorClicked signal is emitted directly to stand for clicks.
 */
#include <gtest/gtest.h>

#include "platform/uikit/PageBrowser.h"
#include "platform/uikit/WebView.h"
#include "tests/support/ui/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

namespace {

// A page folder "card" inside a temporary folder, with a picture inside it and one beside it.
struct PageFolder {
    // Must be declared before folder, whose initializer reads top.path(); the whole tree is
    // removed when PageFolder is destroyed.
    QTemporaryDir top;
    QString folder = top.path() + QStringLiteral("/card");

    PageFolder() {
        QDir().mkpath(folder);
        // The same 40×40 picture is saved inside the page folder and one level above it.
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        picture.save(folder + QStringLiteral("/inside.png"));
        picture.save(top.path() + QStringLiteral("/outside.png"));
        write(QStringLiteral("second.html"), QStringLiteral("<p>The second page</p>"));
    }

    // Returns the full path; QFile closes the file on return, so the content is on disk before a
    // page is loaded.
    QString write(const QString& name, const QString& html) const {
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return file.fileName();
    }
};

TEST(WebViewTest, ShowsALocalPageWithoutScriptsOrOutsideFiles) {
    PageFolder pages;
    // Four images: one in the folder, one via "..", one as an absolute file URL to the outside
    // picture, and one over http; %1 becomes the top folder.
    QString page = pages.write(
        QStringLiteral("index.html"),
        QStringLiteral("<h3>名片 Card</h3><p>Hello<script>document.write('scripted')</script></p>"
                       "<img src=\"inside.png\"><img src=\"../outside.png\">"
                       "<img src=\"file://%1/outside.png\"><img src=\"http://127.0.0.1:9/x.png\">")
            .arg(pages.top.path()));
    uikit::WebView view(QRectF(0, 0, 200, 160));
    view.setBackgroundColor(Qt::white);

    // The rest of the test reads the page, so a failed load stops it here.
    ASSERT_TRUE(view.loadUrl(QUrl::fromLocalFile(page)));

    EXPECT_TRUE(view.plainText().contains(QStringLiteral("Hello")));
    // The text written by the script must be absent, showing that scripts were not run.
    EXPECT_FALSE(view.plainText().contains(QStringLiteral("scripted")));
    QTextDocument* document = view.browser()->document();
    // What the page's document gets when it draws the image.
    auto loads = [&](const QString& reference) {
        // The resource may come back as raw bytes or as an image; empty bytes or a null value both
        // count as not loaded.
        QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(reference));
        return resource.typeId() == QMetaType::QByteArray ? !resource.toByteArray().isEmpty()
                                                          : !resource.isNull();
    };
    EXPECT_TRUE(loads(QStringLiteral("inside.png")));
    EXPECT_FALSE(loads(QStringLiteral("../outside.png")));
    EXPECT_FALSE(loads(QUrl::fromLocalFile(pages.top.path() + "/outside.png").toString()));
    EXPECT_FALSE(loads(QStringLiteral("http://127.0.0.1:9/x.png")));
    view.show();
    EXPECT_TRUE(mireval::test::screenshotShows(&view, "web-view-local-page", {view.browser()}));
}

TEST(WebViewTest, RefusesPagesThatAreNotLocalFiles) {
    uikit::WebView view(QRectF(0, 0, 200, 160));
    // An http URL and a missing local file are both refused, leaving no text and no current URL.
    EXPECT_FALSE(view.loadUrl(QUrl(QStringLiteral("http://127.0.0.1:9/index.html"))));
    EXPECT_FALSE(view.loadUrl(QUrl::fromLocalFile(QStringLiteral("/nonexistent/index.html"))));
    EXPECT_TRUE(view.plainText().isEmpty());
    EXPECT_FALSE(view.url().isValid());
}

TEST(WebViewTest, LinksOpenPagesOfTheFolderAndHandOthersOn) {
    PageFolder pages;
    QString page = pages.write(QStringLiteral("index.html"),
                               QStringLiteral("<a href=\"second.html\">next</a>"));
    uikit::WebView view(QRectF(0, 0, 200, 160));
    QList<QUrl> handedOn;
    // Collects the links the view does not open itself.
    view.setOnLinkClicked([&](const QUrl& url) { handedOn << url; });
    ASSERT_TRUE(view.loadUrl(QUrl::fromLocalFile(page)));

    // The external link and the one leaving the folder are handed on, and the current URL stays
    // the first page; only second.html, inside the folder, is opened in the view.
    emit view.browser()->anchorClicked(QUrl(QStringLiteral("http://example.org/")));
    emit view.browser()->anchorClicked(QUrl(QStringLiteral("../outside.png")));
    EXPECT_EQ(view.url(), QUrl::fromLocalFile(page));
    emit view.browser()->anchorClicked(QUrl(QStringLiteral("second.html")));

    EXPECT_TRUE(view.plainText().contains(QStringLiteral("The second page")));
    EXPECT_EQ(handedOn, (QList<QUrl>{QUrl(QStringLiteral("http://example.org/")),
                                     QUrl(QStringLiteral("../outside.png"))}));
}

}  // namespace
