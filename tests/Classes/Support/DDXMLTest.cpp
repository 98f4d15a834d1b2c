/*
 * Exercises the DDXML wrappers over a parsed XML tree: parsing from strings or data with error
 * reporting, XPath queries on documents and on attached or detached elements, and building,
 * editing and serialising nodes. Most tests parse through the local helper, then reach nodes by
 * XPath, child index or name, and check how wrappers, attributes and namespaces behave as the tree
 * changes. Several tests let the document go out of scope in an inner block, then check that
 * elements or attributes kept from it still hold their names, values and namespaces.
 */
#include "Classes/Support/DDXMLDocument.h"
#include "Classes/Support/DDXMLElement.h"

#include <gtest/gtest.h>

namespace {

// The first test depends on this exact shape: two Page elements under TextureAtlas, Label before
// Button in the first page, an escaped ampersand in an attribute, and a prefixed element whose
// prefix is declared on the root.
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

// Parses with options 0. EXPECT_NE is non-fatal, so a failed parse marks the test failed, prints
// the error's description when one was set, and still returns the null pointer to the caller.
std::shared_ptr<DDXMLDocument> parse(const QString& text) {
    std::optional<DDXMLError> error;
    auto document = DDXMLDocument::initWithXMLString(text, 0, error);
    EXPECT_NE(document, nullptr) << (error ? qPrintable(error->localizedDescription) : "");
    return document;
}

TEST(DDXMLTest, GuidePagesAreFoundByXPathWithTheirAttributesAndChildren) {
    auto document = parse(kGuide);
    std::optional<DDXMLError> error;
    // The descendant axis on both steps finds pages at any depth below any TextureAtlas, in
    // document order, so the first-named page comes first.
    const auto pages = document->nodesForXPath("//TextureAtlas//Page", error);
    ASSERT_TRUE(pages.has_value());
    EXPECT_FALSE(error.has_value());
    ASSERT_EQ(pages->size(), 2u);
    auto first = std::static_pointer_cast<DDXMLElement>((*pages)[0]);
    // The dictionary is a QMap, which sorts by key, so the comparison does not depend on the order
    // of the attributes in the source.
    EXPECT_EQ(first->attributesAsDictionary(),
              (QMap<QString, QString>{{"name", "first"}, {"x", "0"}, {"y", "0"}}));
    QStringList names;
    for (const auto& child : first->children()) {
        names << child->name();
    }
    EXPECT_EQ(names, (QStringList{"Label", "Button"}));
    // The parser resolves the entity, so the attribute's string value holds a bare ampersand, not
    // the escaped form.
    EXPECT_EQ(std::static_pointer_cast<DDXMLElement>(first->childAtIndex(0))
                  ->attributeForName("text")
                  ->stringValue(),
              "Hello & welcome");
    // Positions count same-named siblings from 1 under each parent, so the second page is Page[2];
    // an attribute's path is its element's path plus "/@" and its name.
    EXPECT_EQ(first->XPath(), "/Guide[1]/TextureAtlas[1]/Page[1]");
    EXPECT_EQ((*pages)[1]->XPath(), "/Guide[1]/TextureAtlas[1]/Page[2]");
    EXPECT_EQ(first->attributeForName("x")->XPath(), "/Guide[1]/TextureAtlas[1]/Page[1]/@x");

    // count() evaluates to a number rather than a node set; the call still succeeds, with an empty
    // vector and no error.
    const auto counted = document->nodesForXPath("count(//Page)", error);
    ASSERT_TRUE(counted.has_value());
    EXPECT_TRUE(counted->empty()) << "not a node set";
    // A query relative to the root element can use the "g" prefix declared on that root; the
    // lookups by qualified name and by local name plus namespace URI find the same single element.
    const auto prefixed = document->rootElement()->nodesForXPath("g:Note", error);
    ASSERT_TRUE(prefixed.has_value());
    ASSERT_EQ(prefixed->size(), 1u);
    EXPECT_EQ((*prefixed)[0]->stringValue(), "note");
    EXPECT_EQ((*prefixed)[0]->URI(), "urn:guide");
    EXPECT_EQ(document->rootElement()->elementsForName("g:Note").size(), 1u);
    EXPECT_EQ(document->rootElement()->elementsForLocalName("Note", "urn:guide").size(), 1u);
}

// Empty data fails with code 0 in the DDXML domain, while each malformed string fails with code 1:
// a mismatched end tag, an unclosed root, text with no markup, an unterminated attribute value,
// and two root elements.
TEST(DDXMLTest, BadInputGivesErrorsWithoutATree) {
    std::optional<DDXMLError> error;
    EXPECT_EQ(DDXMLDocument::initWithData({}, 0, error), nullptr);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "DDXMLErrorDomain");
    EXPECT_EQ(error->code, 0);
    for (const char* bad :
         {"<a><b></a>", "<a>", "not xml", "<a attr=\"1></a>", "<?xml?><a/><b/>"}) {
        // The error is cleared before each case, so the checks below only pass if this parse set
        // it again.
        error.reset();
        EXPECT_EQ(DDXMLDocument::initWithXMLString(bad, 0, error), nullptr) << bad;
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, 1);
    }
    // Parsing a lone element fails the same way on an unclosed tag.
    EXPECT_EQ(DDXMLElement::initWithXMLString("<open>", error), nullptr);

    auto document = parse("<a><b/></a>");
    // An unterminated predicate makes the query itself fail: no vector comes back, the error
    // carries a nonzero code and a description, and DDXMLNode::lastError reports it as well.
    EXPECT_FALSE(document->nodesForXPath("//b[", error).has_value());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->code, 0);
    EXPECT_FALSE(error->localizedDescription.isEmpty());
    EXPECT_TRUE(DDXMLNode::lastError().has_value());
}

TEST(DDXMLTest, BlankTextIsDroppedAndWrappersAreStable) {
    // Whitespace-only text between tags is not kept, so the root has one child: the b element.
    auto document = parse("<a>\n   <b>x</b>\n  </a>");
    auto root = document->rootElement();
    ASSERT_EQ(root->childCount(), 1);
    // Calling children twice gives the same wrapper objects, so pointer comparison works between
    // calls.
    const auto once = root->children();
    const auto twice = root->children();
    EXPECT_EQ(once[0], twice[0]);
    // An index past the end gives null rather than failing.
    EXPECT_EQ(root->childAtIndex(5), nullptr);
    EXPECT_TRUE(parse("<e/>")->rootElement()->attributesAsDictionary().isEmpty());
    // The root element counts as level 1, so its child is level 2.
    EXPECT_EQ(root->childAtIndex(0)->level(), 2);
    EXPECT_EQ(root->rootDocument(), document);
}

// After the document goes out of scope, the kept element has no parent and no document, yet keeps
// its attribute, its descendants' text and wrappers taken from it; its path then starts at itself.
TEST(DDXMLTest, ElementsOutliveTheirDocument) {
    std::shared_ptr<DDXMLElement> kept;
    DDXMLNode::Ptr text;
    {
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

// Namespaces a kept element uses may be declared on an ancestor (the default one too) or be the
// document's own xml namespace: the element keeps them after the document is gone.
TEST(DDXMLTest, KeptElementsKeepTheirNamespacesAfterTheDocument) {
    // Each case gives the source, the kept first child's compact serialisation, its namespace URI
    // and its first child's URI. The cases cover a prefix declared on an ancestor, a default
    // namespace, an xml: attribute with an ancestor prefix used only by a child (so the element's
    // own URI is empty), and a prefix redeclared on the kept element, where the nearer binding
    // wins.
    const struct {
        const char* xml;
        const char* expected;
        const char* uri;
        const char* childUri;
    } cases[] = {
        {"<r xmlns:a='urn:a'><a:item a:x='1'><a:sub/></a:item></r>",
         "<a:item xmlns:a=\"urn:a\" a:x=\"1\"><a:sub/></a:item>", "urn:a", "urn:a"},
        {"<r xmlns='urn:d'><item><sub/></item></r>", "<item xmlns=\"urn:d\"><sub/></item>", "urn:d",
         "urn:d"},
        {"<r xmlns:a='urn:a'><item xml:lang='zh'><a:sub/></item></r>",
         "<item xmlns:a=\"urn:a\" xml:lang=\"zh\"><a:sub/></item>", "", "urn:a"},
        {"<r xmlns:a='urn:a' xmlns:b='urn:b'><b:item xmlns:a='urn:other'><a:sub/></b:item></r>",
         "<b:item xmlns:a=\"urn:other\" xmlns:b=\"urn:b\"><a:sub/></b:item>", "urn:b", "urn:other"},
    };
    for (const auto& c : cases) {
        // Each case runs twice, once letting the document die with the element still attached and
        // once after an explicit detach; both must serialise and resolve alike.
        for (const bool detachFirst : {false, true}) {
            std::shared_ptr<DDXMLElement> kept;
            {
                auto document = parse(c.xml);
                kept = std::static_pointer_cast<DDXMLElement>(
                    document->rootElement()->childAtIndex(0));
                if (detachFirst) {
                    kept->detach();
                }
            }
            // The compact option writes childless elements as "<x/>", which the expected strings
            // rely on.
            EXPECT_EQ(kept->XMLStringWithOptions(DDXMLNode::NodeCompactEmptyElement).toStdString(),
                      c.expected)
                << c.xml;
            EXPECT_EQ(kept->URI(), QString(c.uri)) << c.xml;
            EXPECT_EQ(kept->childAtIndex(0)->URI(), QString(c.childUri)) << c.xml;
        }
    }

    std::optional<DDXMLError> error;
    // An element parsed on its own has no document; the xml prefix still resolves to the fixed XML
    // namespace, and serialising adds no declaration for it.
    auto detachedRoot = DDXMLElement::initWithXMLString(
        "<r><item xml:lang='zh' xml:space='preserve'>x</item></r>", error);
    ASSERT_NE(detachedRoot, nullptr);
    const auto lang = std::static_pointer_cast<DDXMLElement>(detachedRoot->childAtIndex(0))
                          ->attributeForName("xml:lang");
    ASSERT_NE(lang, nullptr);
    EXPECT_EQ(lang->URI(), "http://www.w3.org/XML/1998/namespace");
    EXPECT_EQ(detachedRoot->XMLString(),
              "<r><item xml:lang=\"zh\" xml:space=\"preserve\">x</item></r>");
}

// Removed attributes keep their qualified name, value and namespace after both their element and
// the document are gone, and a copy keeps the name and URI too.
TEST(DDXMLTest, RemovedAttributesOutliveTheirElementAndDocument) {
    DDXMLNode::Ptr prefixed;
    DDXMLNode::Ptr plain;
    DDXMLNode::Ptr language;
    {
        auto document = parse("<r xmlns:a='urn:a'><item a:x='1' id='7' xml:lang='zh'/></r>");
        auto item =
            std::static_pointer_cast<DDXMLElement>(document->rootElement()->childAtIndex(0));
        prefixed = item->attributeForName("a:x");
        plain = item->attributeForName("id");
        language = item->attributeForName("xml:lang");
        item->removeAttribute(prefixed);
        item->removeAttribute(plain);
        item->removeAttribute(language);
        EXPECT_EQ(item->XMLString(), "<item></item>");
    }
    EXPECT_EQ(prefixed->name(), "a:x");
    EXPECT_EQ(prefixed->URI(), "urn:a");
    EXPECT_EQ(prefixed->stringValue(), "1");
    EXPECT_EQ(plain->stringValue(), "7");
    EXPECT_EQ(language->name(), "xml:lang");
    const auto copied = prefixed->copy();
    EXPECT_EQ(copied->name(), "a:x");
    EXPECT_EQ(copied->URI(), "urn:a");

    auto other = DDXMLNode::elementWithName("o");
    // Adding the prefixed attribute to a fresh element brings in an xmlns:a declaration for its
    // namespace; the xml:lang attribute needs none.
    other->addAttribute(prefixed);
    other->addAttribute(language);
    EXPECT_EQ(other->XMLString(), "<o xmlns:a=\"urn:a\" a:x=\"1\" xml:lang=\"zh\"></o>");
    EXPECT_EQ(prefixed->URI(), "urn:a");
    // Here the target already binds "a" to another URI. The attribute keeps its own namespace and
    // is still found under its qualified name.
    auto clash = DDXMLNode::elementWithName("c");
    clash->addNamespace(DDXMLNode::namespaceWithName("a", "urn:elsewhere"));
    // The attribute first has to leave the other element, since an attribute that still has a
    // parent is refused.
    prefixed->detach();
    clash->addAttribute(prefixed);
    EXPECT_EQ(prefixed->URI(), "urn:a") << "a clashing prefix is not taken over";
    EXPECT_EQ(clash->attributeForName(prefixed->name())->stringValue(), "1");
}

TEST(DDXMLTest, ElementsTakenOutOfTheDocumentAreNoLongerFoundByTheirIds) {
    // Both ways of taking an element out, removeChild and detach, followed by dropping the last
    // wrappers, must remove their ids from the document's id() lookup. An id query that finds
    // nothing returns an empty set, not an error.
    auto document = parse("<r><a xml:id='x'/><b xml:id='y'/></r>");
    auto root = document->rootElement();
    auto a = root->childAtIndex(0);
    auto b = root->childAtIndex(1);
    root->removeChild(a);
    b->detach();
    a.reset();
    b.reset();
    std::optional<DDXMLError> error;
    for (const char* query : {"id('x')", "id('y')"}) {
        const auto found = document->nodesForXPath(query, error);
        ASSERT_TRUE(found.has_value()) << query;
        EXPECT_TRUE(found->empty()) << query;
    }
}

// libxml2 merges a text node into a text neighbour and frees it; added nodes stay themselves.
TEST(DDXMLTest, TextAddedBesideTextKeepsItsNode) {
    // The element starts with the text "b", so after adding "c" at the end and "a" at the front
    // there are three text children. Each added node must keep its own identity and parent, and
    // removing one must leave the others in place.
    auto element = DDXMLNode::elementWithName("e", "b");
    auto after = DDXMLNode::textWithStringValue("c");
    auto before = DDXMLNode::textWithStringValue("a");
    element->addChild(after);
    element->insertChild(before, 0);
    EXPECT_EQ(element->childCount(), 3);
    EXPECT_EQ(after->stringValue(), "c");
    EXPECT_EQ(before->stringValue(), "a");
    EXPECT_EQ(after->parent(), element);
    EXPECT_EQ(before->parent(), element);
    EXPECT_EQ(element->childAtIndex(2), after);
    EXPECT_EQ(element->stringValue(), "abc");
    EXPECT_EQ(element->XMLString(), "<e>abc</e>");
    element->removeChild(after);
    EXPECT_EQ(element->XMLString(), "<e>ab</e>");
    EXPECT_EQ(after->parent(), nullptr);
}

TEST(DDXMLTest, XPathOnAChildOfADetachedElementLeavesTheTreeAsItWas) {
    std::optional<DDXMLError> error;
    auto list = DDXMLElement::initWithXMLString("<list><v><w>1</w></v><v/></list>", error);
    ASSERT_NE(list, nullptr);
    const auto first = list->childAtIndex(0);
    // The relative query below the child sees its own subtree; "../v" climbs to the detached
    // parent and finds both v elements.
    const auto below = first->nodesForXPath("w", error);
    ASSERT_TRUE(below.has_value());
    ASSERT_EQ(below->size(), 1u);
    EXPECT_EQ((*below)[0]->stringValue(), "1");
    const auto siblings = first->nodesForXPath("../v", error);
    ASSERT_TRUE(siblings.has_value());
    EXPECT_EQ(siblings->size(), 2u);
    // After both queries, the tree is as before: the child is still under the list, the list has
    // no parent, and neither has a document.
    EXPECT_EQ(first->parent(), list);
    EXPECT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->parent(), nullptr);
    EXPECT_EQ(list->rootDocument(), nullptr);
    EXPECT_EQ(first->rootDocument(), nullptr);
    EXPECT_EQ(list->XMLString(), "<list><v><w>1</w></v><v></v></list>");
}

TEST(DDXMLTest, XPathOnADetachedElementLeavesItDetached) {
    std::optional<DDXMLError> error;
    auto element = DDXMLElement::initWithXMLString("<list><v>1</v><v>2</v></list>", error);
    ASSERT_NE(element, nullptr);
    // Querying the detached element itself attaches it to no document, neither the element nor the
    // nodes the query returns.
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
    // The raw "<" in the first value would be escaped, but the second call with the same name
    // replaces the value, leaving one attribute.
    root->addAttributeWithName("k", "a<b");
    root->addAttributeWithName("k", "second");  // replaces
    auto child = DDXMLNode::elementWithName("c", "x & y");
    root->addChild(child);
    root->insertChild(DDXMLNode::commentWithStringValue("first"), 0);
    root->addChild(DDXMLNode::elementWithName("empty"));
    // Text content is escaped on output, and without options a childless element is written with
    // an open and a close tag.
    EXPECT_EQ(root->XMLString(), "<r k=\"second\"><!--first--><c>x &amp; y</c><empty></empty></r>");
    EXPECT_EQ(root->XMLStringWithOptions(DDXMLNode::NodeCompactEmptyElement),
              "<r k=\"second\"><!--first--><c>x &amp; y</c><empty/></r>");

    auto other = DDXMLNode::elementWithName("o");
    other->addChild(child);  // has a parent: refused
    EXPECT_EQ(other->childCount(), 0);
    // An attribute is not a tree node, so adding it as a child is refused as well.
    other->addChild(DDXMLNode::attributeWithName("a", "b"));  // not a tree node: refused
    EXPECT_EQ(other->childCount(), 0);
    root->addAttribute(root->attributeForName("k"));  // has a parent: refused
    EXPECT_EQ(root->attributes().size(), 1u);

    // Once detached, the child has no parent and can be adopted by another element.
    child->detach();
    other->addChild(child);
    EXPECT_EQ(child->parent(), other);
    root->removeChildAtIndex(0);
    EXPECT_EQ(root->XMLString(), "<r k=\"second\"><empty></empty></r>");

    // setXmlns sets the default namespace; removing the namespace for the empty prefix later
    // clears it, so xmlns() becomes null while the "p" binding remains.
    root->setXmlns("urn:x");
    EXPECT_EQ(root->xmlns(), "urn:x");
    root->addNamespace(DDXMLNode::namespaceWithName("p", "urn:p"));
    EXPECT_EQ(root->resolvePrefixForNamespaceURI("urn:p"), "p");
    // The child has no declarations of its own, so "p:z" resolves through the binding on its
    // parent.
    EXPECT_EQ(std::static_pointer_cast<DDXMLElement>(root->childAtIndex(0))
                  ->resolveNamespaceForName("p:z")
                  ->stringValue(),
              "urn:p");
    root->removeNamespaceForPrefix("");
    EXPECT_TRUE(root->xmlns().isNull());
    EXPECT_EQ(root->namespaces().size(), 1u);

    auto copy = std::static_pointer_cast<DDXMLElement>(root->copy());
    // Setting the string value replaces all of the copy's children with a single text node; the
    // text is stored as given and read back unescaped.
    copy->setStringValue("replaced <all>");
    EXPECT_EQ(copy->childCount(), 1);
    EXPECT_EQ(copy->stringValue(), "replaced <all>");
    EXPECT_EQ(root->childCount(), 1) << "the copy is independent";
}

}  // namespace
