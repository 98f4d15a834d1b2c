/*
 * Exercises the DDXML document, element and node types over an XML tree. Documents are parsed from
 * strings or data, and failures are reported through an optional DDXMLError with a domain and
 * code. XPath queries return node sets and node paths, prefixes resolve against declared
 * namespaces, and whitespace-only text is dropped. Further tests check that node wrappers keep
 * their identity across calls and that elements stay usable after their document goes away. Trees
 * are also built, edited, copied and serialised by hand, with refusals when a node already has a
 * parent.
 */
#include "Classes/AppCore/DDXMLDocument.h"
#include "Classes/AppCore/DDXMLElement.h"

#include <gtest/gtest.h>

namespace {

const char* kGuide = R"(<?xml version="1.0" encoding="UTF-8"?>
<Guide xmlns:g="urn:guide">
  <TextureAtlas imagePath="guide.png">
    <Page name="first" x="0" y="0">
      <Label text="Hello &amp; welcome"/>
      <Button title="Next"/>
    </Page>
    <Page name="second" x="320" y="0"/>
  </TextureAtlas>
  <g:Note>note</g:Note>
</Guide>)";

// Parses with options 0. A failed parse becomes a test failure carrying the parser's error
// description.
std::shared_ptr<DDXMLDocument> parse(const QString& text) {
    std::optional<DDXMLError> error;
    auto document = DDXMLDocument::initWithXMLString(text, 0, error);
    EXPECT_NE(document, nullptr) << (error ? qPrintable(error->localizedDescription) : "");
    return document;
}

TEST(DDXMLTest, GuidePagesAreFoundByXPathWithTheirAttributesAndChildren) {
    auto document = parse(kGuide);
    std::optional<DDXMLError> error;
    // The descendant query finds both Page elements in document order.
    const auto pages = document->nodesForXPath("//TextureAtlas//Page", error);
    ASSERT_TRUE(pages.has_value());
    EXPECT_FALSE(error.has_value());
    ASSERT_EQ(pages->size(), 2u);
    auto first = std::static_pointer_cast<DDXMLElement>((*pages)[0]);
    EXPECT_EQ(first->attributesAsDictionary(),
              (QMap<QString, QString>{{"name", "first"}, {"x", "0"}, {"y", "0"}}));
    QStringList names;
    for (const auto& child : first->children()) {
        names << child->name();
    }
    EXPECT_EQ(names, (QStringList{"Label", "Button"}));
    EXPECT_EQ(std::static_pointer_cast<DDXMLElement>(first->childAtIndex(0))
                  ->attributeForName("text")
                  ->stringValue(),
              "Hello & welcome");
    // Node paths use a 1-based position for each element step, and attributes end in /@name.
    EXPECT_EQ(first->XPath(), "/Guide[1]/TextureAtlas[1]/Page[1]");
    EXPECT_EQ((*pages)[1]->XPath(), "/Guide[1]/TextureAtlas[1]/Page[2]");
    EXPECT_EQ(first->attributeForName("x")->XPath(), "/Guide[1]/TextureAtlas[1]/Page[1]/@x");

    // count() yields a number rather than a node set, so the call succeeds with an empty list.
    const auto counted = document->nodesForXPath("count(//Page)", error);
    ASSERT_TRUE(counted.has_value());
    EXPECT_TRUE(counted->empty()) << "not a node set";
    // The g prefix resolves through the xmlns:g declared on the root, which is why URI() reports
    // urn:guide.
    const auto prefixed = document->rootElement()->nodesForXPath("g:Note", error);
    ASSERT_TRUE(prefixed.has_value());
    ASSERT_EQ(prefixed->size(), 1u);
    EXPECT_EQ((*prefixed)[0]->stringValue(), "note");
    EXPECT_EQ((*prefixed)[0]->URI(), "urn:guide");
    EXPECT_EQ(document->rootElement()->elementsForName("g:Note").size(), 1u);
    EXPECT_EQ(document->rootElement()->elementsForLocalName("Note", "urn:guide").size(), 1u);
}

TEST(DDXMLTest, BadInputGivesErrorsWithoutATree) {
    std::optional<DDXMLError> error;
    // Empty data fails with code 0, while the malformed strings below fail with code 1, so empty
    // input is told apart from a parse error.
    EXPECT_EQ(DDXMLDocument::initWithData({}, 0, error), nullptr);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "DDXMLErrorDomain");
    EXPECT_EQ(error->code, 0);
    // The cases are a mismatched close tag, an unclosed element, plain text, an unterminated
    // attribute quote, and two root elements.
    for (const char* bad :
         {"<a><b></a>", "<a>", "not xml", "<a attr=\"1></a>", "<?xml?><a/><b/>"}) {
        error.reset();
        EXPECT_EQ(DDXMLDocument::initWithXMLString(bad, 0, error), nullptr) << bad;
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, 1);
    }
    EXPECT_EQ(DDXMLElement::initWithXMLString("<open>", error), nullptr);

    auto document = parse("<a><b/></a>");
    // A broken expression gives no value and a nonzero code with a description.
    // DDXMLNode::lastError records the same failure.
    EXPECT_FALSE(document->nodesForXPath("//b[", error).has_value());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->code, 0);
    EXPECT_FALSE(error->localizedDescription.isEmpty());
    EXPECT_TRUE(DDXMLNode::lastError().has_value());
}

TEST(DDXMLTest, BlankTextIsDroppedAndWrappersAreStable) {
    // Whitespace-only text between the tags is dropped, leaving b as the root's only child.
    auto document = parse("<a>\n   <b>x</b>\n  </a>");
    auto root = document->rootElement();
    ASSERT_EQ(root->childCount(), 1);
    const auto once = root->children();
    const auto twice = root->children();
    // Asking for children twice hands back the same wrapper pointer for a node.
    EXPECT_EQ(once[0], twice[0]);
    EXPECT_EQ(root->childAtIndex(5), nullptr);
    EXPECT_TRUE(parse("<e/>")->rootElement()->attributesAsDictionary().isEmpty());
    // b, the root element's child, reports level 2.
    EXPECT_EQ(root->childAtIndex(0)->level(), 2);
    EXPECT_EQ(root->rootDocument(), document);
}

TEST(DDXMLTest, ElementsOutliveTheirDocument) {
    std::shared_ptr<DDXMLElement> kept;
    DDXMLNode::Ptr text;
    {
        // Once the document's scope ends, the kept element survives detached: no parent, no
        // document, and an XPath that starts from itself.
        auto document = parse("<root><item id=\"7\"><sub>deep</sub></item><other/></root>");
        kept = document->rootElement()->elementForName("item");
        text = kept->elementForName("sub")->childAtIndex(0);
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->rootDocument(), nullptr);
    EXPECT_EQ(kept->attributeForName("id")->stringValue(), "7");
    EXPECT_EQ(kept->stringValue(), "deep");
    EXPECT_EQ(text->stringValue(), "deep");
    EXPECT_EQ(kept->XPath(), "/item");
}

TEST(DDXMLTest, XPathOnADetachedElementLeavesItDetached) {
    std::optional<DDXMLError> error;
    // This element is parsed on its own and never attached to a document, and querying it does not
    // attach it.
    auto element = DDXMLElement::initWithXMLString("<list><v>1</v><v>2</v></list>", error);
    ASSERT_NE(element, nullptr);
    const auto values = element->nodesForXPath("v", error);
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ((*values)[1]->stringValue(), "2");
    EXPECT_EQ(element->parent(), nullptr);
    EXPECT_EQ(element->rootDocument(), nullptr);
    EXPECT_EQ((*values)[0]->rootDocument(), nullptr);
}

TEST(DDXMLTest, BuildingEditingAndSerialising) {
    auto root = DDXMLNode::elementWithName("r");
    root->addAttributeWithName("k", "a<b");
    // Adding an attribute under an existing name replaces the old one, so "a<b" never reaches the
    // output.
    root->addAttributeWithName("k", "second");  // replaces
    auto child = DDXMLNode::elementWithName("c", "x & y");
    root->addChild(child);
    root->insertChild(DDXMLNode::commentWithStringValue("first"), 0);
    root->addChild(DDXMLNode::elementWithName("empty"));
    // Text is escaped as &amp;, and an empty element is written as an open/close pair unless
    // NodeCompactEmptyElement is given.
    EXPECT_EQ(root->XMLString(), "<r k=\"second\"><!--first--><c>x &amp; y</c><empty></empty></r>");
    EXPECT_EQ(root->XMLStringWithOptions(DDXMLNode::NodeCompactEmptyElement),
              "<r k=\"second\"><!--first--><c>x &amp; y</c><empty/></r>");

    auto other = DDXMLNode::elementWithName("o");
    // Each refused call leaves the counts unchanged.
    other->addChild(child);  // has a parent: refused
    EXPECT_EQ(other->childCount(), 0);
    other->addChild(DDXMLNode::attributeWithName("a", "b"));  // not a tree node: refused
    EXPECT_EQ(other->childCount(), 0);
    root->addAttribute(root->attributeForName("k"));  // has a parent: refused
    EXPECT_EQ(root->attributes().size(), 1u);

    // Detaching clears the parent, which makes the child addable elsewhere.
    child->detach();
    other->addChild(child);
    EXPECT_EQ(child->parent(), other);
    // Index 0 is the comment. c has moved to other, so only empty remains.
    root->removeChildAtIndex(0);
    EXPECT_EQ(root->XMLString(), "<r k=\"second\"><empty></empty></r>");

    root->setXmlns("urn:x");
    EXPECT_EQ(root->xmlns(), "urn:x");
    root->addNamespace(DDXMLNode::namespaceWithName("p", "urn:p"));
    EXPECT_EQ(root->resolvePrefixForNamespaceURI("urn:p"), "p");
    EXPECT_EQ(std::static_pointer_cast<DDXMLElement>(root->childAtIndex(0))
                  ->resolveNamespaceForName("p:z")
                  ->stringValue(),
              "urn:p");
    // The default namespace lives under the empty prefix. Removing it clears xmlns and leaves just
    // p.
    root->removeNamespaceForPrefix("");
    EXPECT_TRUE(root->xmlns().isNull());
    EXPECT_EQ(root->namespaces().size(), 1u);

    // The copy is independent, and setStringValue replaces its children with a single text node
    // holding the raw string.
    auto copy = std::static_pointer_cast<DDXMLElement>(root->copy());
    copy->setStringValue("replaced <all>");
    EXPECT_EQ(copy->childCount(), 1);
    EXPECT_EQ(copy->stringValue(), "replaced <all>");
    EXPECT_EQ(root->childCount(), 1) << "the copy is independent";
}

}  // namespace
