/*
 * Wraps libxml2 nodes, attributes and namespace declarations in shared DDXMLNode wrappers, with
 * one live wrapper per structure at a time: its _private field points at the wrapper, and
 * nodeWithPrimitive hands that wrapper back while it lives. Ownership follows attachment: a
 * structure in a tree or document belongs to it, while a free one belongs to its wrapper, whose
 * destructor frees it. Removal therefore goes through nodeFree and cutLoose. These free only
 * unwrapped structures; wrapped ones go to their wrappers after the namespace declarations they
 * use from outside are copied in and their document pointers are cleared. libxml2 errors are
 * recorded per thread and read back through lastError.
 */
#include "Classes/Support/DDXMLNode.h"

#include "Classes/Support/DDXMLDocument.h"
#include "Classes/Support/DDXMLElement.h"
#include "Classes/Support/NSStringAdditions.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <mutex>

namespace {

constexpr const char* kErrorDomain = "DDXMLErrorDomain";

// The last libxml2 error of this thread.
thread_local std::optional<DDXMLError> threadLastError;

// Installed as libxml2's structured error handler, it keeps only the thread's latest error, with
// its text trimmed. A null error clears the record.
void recordError(void*, xmlErrorPtr error) {
    if (error == nullptr) {
        threadLastError.reset();
        return;
    }
    threadLastError = DDXMLError{kErrorDomain, error->code,
                                 NSStringAdditions::trimWhitespace(QString::fromUtf8(
                                     error->message != nullptr ? error->message : ""))};
}

void installErrorHandlerOnThisThread() {
    thread_local bool installed = false;
    // The flag is thread-local, so each thread installs the handler on its first call.
    if (!installed) {
        installed = true;
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xmlSetStructuredErrorFunc(nullptr, recordError);
        // Parsing also drops whitespace-only text by default, matching XML_PARSE_NOBLANKS.
        xmlKeepBlanksDefault(0);
    }
}

const xmlChar* x(const QByteArray& bytes) {
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

QString text(const xmlChar* value) {
    return value == nullptr ? QString() : QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// For strings that libxml2 allocated for the caller: copies them, then frees them.
QString takeText(xmlChar* value) {
    QString result = text(value);
    xmlFree(value);
    return result;
}

int typeOf(void* primitive) {
    // Every libxml2 node structure, namespaces included, keeps its type at the same offset.
    return primitive == nullptr ? 0 : static_cast<int>(static_cast<xmlNodePtr>(primitive)->type);
}

// Namespace structures keep _private somewhere other than nodes do, so the type picks the field; a
// reference is returned so callers can set it.
void*& privateOf(void* primitive) {
    if (typeOf(primitive) == XML_NAMESPACE_DECL) {
        return static_cast<xmlNsPtr>(primitive)->_private;
    }
    return static_cast<xmlNodePtr>(primitive)->_private;
}

void clearDocumentPointers(xmlNodePtr node);

// Clears the document pointer of an attribute and its text; the document's table of ID
// attributes must not keep pointing at it.
void clearAttributeDocumentPointers(xmlAttrPtr attribute) {
    // Done while the document is still known, since afterwards its ID table could not be reached.
    if (attribute->doc != nullptr && attribute->atype == XML_ATTRIBUTE_ID) {
        xmlRemoveID(attribute->doc, attribute);
    }
    attribute->doc = nullptr;
    clearDocumentPointers(attribute->children);
}

// Clears the document pointer of NODE, its attributes and everything below it.
void clearSubtreeDocumentPointers(xmlNodePtr node) {
    if (node->type == XML_ATTRIBUTE_NODE) {
        clearAttributeDocumentPointers(reinterpret_cast<xmlAttrPtr>(node));
        return;
    }
    node->doc = nullptr;
    // Only elements have attributes, and each attribute may carry text children.
    if (node->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr attribute = node->properties; attribute != nullptr;
             attribute = attribute->next) {
            clearAttributeDocumentPointers(attribute);
        }
    }
    clearDocumentPointers(node->children);
}

// Clears the document pointers of NODE, its following siblings and their subtrees.
void clearDocumentPointers(xmlNodePtr node) {
    for (; node != nullptr; node = node->next) {
        clearSubtreeDocumentPointers(node);
    }
}

bool samePrefix(const xmlChar* a, const xmlChar* b) {
    // Null stands for the default namespace: two nulls are equal, and a null and a prefix never
    // are.
    return a == nullptr ? b == nullptr : b != nullptr && xmlStrEqual(a, b);
}

// A new namespace declaration, appended to the declarations of `element` when given. Built by
// hand because xmlNewNs refuses the prefix "xml".
xmlNsPtr newNamespace(xmlNodePtr element, const xmlChar* href, const xmlChar* prefix) {
    auto* ns = static_cast<xmlNsPtr>(xmlMalloc(sizeof(xmlNs)));
    if (ns == nullptr) {
        return nullptr;
    }
    *ns = xmlNs{};
    ns->type = XML_LOCAL_NAMESPACE;
    ns->href = xmlStrdup(href);
    ns->prefix = prefix != nullptr ? xmlStrdup(prefix) : nullptr;
    // Appended last so existing declarations keep their order; with no element the declaration is
    // free and the caller owns it.
    if (element != nullptr) {
        xmlNsPtr* link = &element->nsDef;
        while (*link != nullptr) {
            link = &(*link)->next;
        }
        *link = ns;
    }
    return ns;
}

// The declaration on `element` itself equal to `like`: an existing one, else a new one, under a
// prefix of its own when `element` binds that prefix to another URI.
xmlNsPtr declarationOn(xmlNodePtr element, xmlNsPtr like) {
    bool prefixTaken = false;
    // A declaration with the same prefix and URI is reused; the same prefix bound to another URI
    // marks the prefix as taken.
    for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next) {
        if (samePrefix(ns->prefix, like->prefix)) {
            if (xmlStrEqual(ns->href, like->href)) {
                return ns;
            }
            prefixTaken = true;
        }
    }
    if (!prefixTaken) {
        return newNamespace(element, like->href, like->prefix);
    }
    // Tries stem1, stem2 and so on until a prefix is free on element: if prefix a is taken it
    // tries a1, then a2; a taken default namespace gives ns1.
    const QByteArray stem = like->prefix != nullptr
                                ? QByteArray(reinterpret_cast<const char*>(like->prefix))
                                : QByteArray("ns");
    for (int suffix = 1;; ++suffix) {
        const QByteArray prefix = stem + QByteArray::number(suffix);
        const auto* candidate = reinterpret_cast<const xmlChar*>(prefix.constData());
        bool taken = false;
        for (xmlNsPtr ns = element->nsDef; ns != nullptr && !taken; ns = ns->next) {
            taken = samePrefix(ns->prefix, candidate);
        }
        if (!taken) {
            return newNamespace(element, like->href, candidate);
        }
    }
}

// Whether `ns` is declared on `node` or an ancestor of it up to `top`.
bool declaredBetween(xmlNsPtr ns, xmlNodePtr node, xmlNodePtr top) {
    for (xmlNodePtr current = node; current != nullptr; current = current->parent) {
        for (xmlNsPtr declared = current->nsDef; declared != nullptr; declared = declared->next) {
            if (declared == ns) {
                return true;
            }
        }
        // The walk stops at top, so a declaration above it does not count.
        if (current == top) {
            break;
        }
    }
    return false;
}

// Makes the elements and attributes below `top` (itself included) use only declarations made
// inside it: one made on an ancestor, or the document's xml namespace, is declared on `top`.
void keepNamespacesInside(xmlNodePtr node, xmlNodePtr top) {
    // At top the loop ends instead of moving on to top's siblings, which lie outside the subtree;
    // below top, siblings are walked here and children by recursion.
    for (; node != nullptr; node = node == top ? nullptr : node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        // An element whose namespace is declared above top gets an equal declaration on top: an
        // <a:x> under an ancestor declaring a gets its own xmlns:a when cut loose.
        if (node->ns != nullptr && !declaredBetween(node->ns, node, top)) {
            node->ns = declarationOn(top, node->ns);
        }
        for (xmlAttrPtr attribute = node->properties; attribute != nullptr;
             attribute = attribute->next) {
            if (attribute->ns != nullptr && !declaredBetween(attribute->ns, node, top)) {
                attribute->ns = declarationOn(top, attribute->ns);
            }
        }
        keepNamespacesInside(node->children, top);
    }
}

}  // namespace

// Hands a node out of its tree to its wrapper. It rewires namespace references first, while
// ancestors are still reachable, then unlinks the node and clears every document pointer in it,
// because the node may outlive the document.
void DDXMLNode::cutLoose(_xmlNode* node) {
    if (node->type == XML_ELEMENT_NODE) {
        keepNamespacesInside(node, node);
    } else if (node->type == XML_ATTRIBUTE_NODE) {
        // An attribute cannot declare namespaces: a free one owns a copy of its namespace.
        auto* attribute = reinterpret_cast<xmlAttrPtr>(node);
        // A free attribute already owns its namespace, so only an attached one needs its own copy.
        if (attribute->ns != nullptr && attribute->parent != nullptr) {
            attribute->ns = newNamespace(nullptr, attribute->ns->href, attribute->ns->prefix);
        }
    }
    xmlUnlinkNode(node);
    clearSubtreeDocumentPointers(node);
}

// Finds the declaration that element should use for like. The nearest same-prefix declaration in
// scope decides: with the same URI it is reused, and otherwise element gets its own, renamed if
// needed. For the xml prefix, xmlSearchNs supplies the document's built-in xml namespace instead
// of a new declaration.
_xmlNs* DDXMLNode::namespaceAt(_xmlNode* element, _xmlNs* like) {
    for (xmlNodePtr node = element; node != nullptr && node->type == XML_ELEMENT_NODE;
         node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
            if (samePrefix(ns->prefix, like->prefix)) {
                return xmlStrEqual(ns->href, like->href) ? ns : declarationOn(element, like);
            }
        }
    }
    if (element->doc != nullptr &&
        samePrefix(like->prefix, reinterpret_cast<const xmlChar*>("xml"))) {
        return xmlSearchNs(element->doc, element, like->prefix);
    }
    return declarationOn(element, like);
}

// The parser is initialised once per process; the error handler is checked on every call, since it
// is installed per thread.
void DDXMLNode::initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    installErrorHandlerOnThisThread();
}

DDXMLNode::DDXMLNode(void* primitive, _xmlNode* nsParent)
    : genericPtr_(primitive), nsParentPtr_(nsParent) {}

// The kinds that may be children of an element here and that nodeFree accepts.
bool DDXMLNode::isTreeNode(int kind) {
    return kind == XML_ELEMENT_NODE || kind == XML_TEXT_NODE || kind == XML_CDATA_SECTION_NODE ||
           kind == XML_PI_NODE || kind == XML_COMMENT_NODE;
}

// Walks node, its following siblings and their element subtrees, nulling each reference to ns on
// elements and attributes, so that none points at a declaration being removed or handed to a
// wrapper.
void DDXMLNode::clearNamespaceReferences(_xmlNode* node, _xmlNs* ns) {
    for (xmlNodePtr current = node; current != nullptr; current = current->next) {
        if (current->ns == ns) {
            current->ns = nullptr;
        }
        if (current->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = current->properties; attribute != nullptr;
                 attribute = attribute->next) {
                if (attribute->ns == ns) {
                    attribute->ns = nullptr;
                }
            }
            clearNamespaceReferences(current->children, ns);
        }
    }
}

void DDXMLNode::nodeFree(_xmlNode* node) {
    // Any other kind only draws a warning.
    if (!isTreeNode(node->type)) {
        qWarning("Wrong kind of node passed to nodeFree: %i", node->type);
        return;
    }
    // A wrapped node is not freed but cut loose, and its subtree goes with it.
    if (node->_private != nullptr) {
        cutLoose(node);  // its wrapper owns it from now on
        return;
    }
    xmlUnlinkNode(node);
    if (node->type == XML_ELEMENT_NODE) {
        // Attributes that still have wrappers go to those wrappers.
        xmlAttrPtr attribute = node->properties;
        // next is taken first because cutting an attribute loose unlinks it from the list.
        while (attribute != nullptr) {
            xmlAttrPtr next = attribute->next;
            if (attribute->_private != nullptr) {
                cutLoose(reinterpret_cast<xmlNodePtr>(attribute));
            }
            attribute = next;
        }
    }
    // Children first: those cut loose take copies of the declarations they use from here.
    xmlNodePtr child = node->children;
    while (child != nullptr) {
        xmlNodePtr next = child->next;
        nodeFree(child);
        child = next;
    }
    // All children were freed or cut loose, so xmlFreeNode must not walk them again.
    node->children = nullptr;
    node->last = nullptr;
    if (node->type == XML_ELEMENT_NODE) {
        // Namespaces that still have wrappers go to those wrappers.
        xmlNsPtr ns = node->nsDef;
        xmlNsPtr kept = nullptr;
        // Wrapped declarations leave nsDef and become free; the rest are collected in reverse
        // order and freed with the node.
        while (ns != nullptr) {
            xmlNsPtr next = ns->next;
            if (ns->_private != nullptr) {
                static_cast<DDXMLNode*>(ns->_private)->nsParentPtr_ = nullptr;
                ns->next = nullptr;
                clearNamespaceReferences(node, ns);
            } else {
                ns->next = kept;
                kept = ns;
            }
            ns = next;
        }
        node->nsDef = kept;
    }
    xmlFreeNode(node);
}

DDXMLNode::~DDXMLNode() {
    if (genericPtr_ == nullptr) {
        return;
    }
    // Cleared first so that no later lookup follows _private to this freed wrapper.
    privateOf(genericPtr_) = nullptr;
    // Apart from documents, only a free structure is released here; an attached one belongs to its
    // tree and stays.
    switch (kind()) {
        case XML_NAMESPACE_DECL:
            if (nsParentPtr_ == nullptr) {
                xmlFreeNs(static_cast<xmlNsPtr>(genericPtr_));
            }
            break;
        case XML_ATTRIBUTE_NODE: {
            auto* attribute = static_cast<xmlAttrPtr>(genericPtr_);
            if (attribute->parent == nullptr) {
                xmlNsPtr own = attribute->ns;  // a free attribute owns its namespace
                xmlFreeProp(attribute);
                if (own != nullptr) {
                    xmlFreeNs(own);
                }
            }
            break;
        }
        case XML_DTD_NODE:
            if (static_cast<xmlDtdPtr>(genericPtr_)->parent == nullptr) {
                xmlFreeDtd(static_cast<xmlDtdPtr>(genericPtr_));
            }
            break;
        case XML_DOCUMENT_NODE:
            break;  // DDXMLDocument releases documents
        default:
            if (static_cast<xmlNodePtr>(genericPtr_)->parent == nullptr) {
                // nodeFree also hands wrapped descendants to their wrappers before freeing the
                // rest.
                nodeFree(static_cast<xmlNodePtr>(genericPtr_));
            }
            break;
    }
}

// A namespace wrapped this way has no recorded parent, so it counts as free.
DDXMLNode::Ptr DDXMLNode::wrap(void* primitive) {
    if (primitive == nullptr) {
        return nullptr;
    }
    if (typeOf(primitive) == XML_NAMESPACE_DECL) {
        return nodeWithPrimitive(static_cast<xmlNsPtr>(primitive), nullptr);
    }
    return nodeWithPrimitive(primitive);
}

DDXMLNode::Ptr DDXMLNode::nodeWithPrimitive(void* primitive) {
    initializeOnce();
    if (primitive == nullptr) {
        return nullptr;
    }
    if (void* existing = privateOf(primitive)) {
        // A wrapper whose count has dropped to zero is being destroyed and cannot be reused; a new
        // one replaces it.
        if (auto alive = static_cast<DDXMLNode*>(existing)->weak_from_this().lock()) {
            return alive;
        }
    }
    Ptr wrapper;
    switch (typeOf(primitive)) {
        case XML_DOCUMENT_NODE:
            wrapper = Ptr(new DDXMLDocument(primitive));
            break;
        case XML_ELEMENT_NODE:
            wrapper = Ptr(new DDXMLElement(primitive));
            break;
        default:
            wrapper = Ptr(new DDXMLNode(primitive, nullptr));
            break;
    }
    // Later lookups of the same primitive return this wrapper while it lives.
    privateOf(primitive) = wrapper.get();
    return wrapper;
}

DDXMLNode::Ptr DDXMLNode::nodeWithPrimitive(_xmlNs* ns, _xmlNode* nsParent) {
    initializeOnce();
    if (ns == nullptr || ns->type != XML_NAMESPACE_DECL) {
        return nullptr;
    }
    // An existing wrapper keeps the parent it was made with; nsParent is used only for a new one.
    if (ns->_private != nullptr) {
        if (auto alive = static_cast<DDXMLNode*>(ns->_private)->weak_from_this().lock()) {
            return alive;
        }
    }
    Ptr wrapper(new DDXMLNode(ns, nsParent));
    ns->_private = wrapper.get();
    return wrapper;
}

std::shared_ptr<DDXMLElement> DDXMLNode::elementWithName(const QString& name) {
    initializeOnce();
    // The new element has no document, namespace or parent, so its wrapper owns it.
    xmlNodePtr node = xmlNewNode(nullptr, x(NSStringAdditions::xmlChar(name)));
    return std::static_pointer_cast<DDXMLElement>(nodeWithPrimitive(node));
}

std::shared_ptr<DDXMLElement> DDXMLNode::elementWithName(const QString& name,
                                                         const QString& stringValue) {
    auto element = elementWithName(name);
    if (element != nullptr) {
        element->setStringValue(stringValue);
    }
    return element;
}

std::shared_ptr<DDXMLElement> DDXMLNode::elementWithName(const QString& name, const List& children,
                                                         const List& attributes) {
    auto element = elementWithName(name);
    if (element != nullptr) {
        // Children and attributes that the element refuses are left as they were.
        element->setChildren(children);
        element->setAttributes(attributes);
    }
    return element;
}

std::shared_ptr<DDXMLElement> DDXMLNode::elementWithNameURI(const QString& name,
                                                            const QString& uri) {
    auto element = elementWithName(name);
    if (element != nullptr) {
        element->setXmlns(uri);
    }
    return element;
}

DDXMLNode::Ptr DDXMLNode::attributeWithName(const QString& name, const QString& stringValue) {
    initializeOnce();
    // A free attribute with no element, which its wrapper frees.
    return nodeWithPrimitive(xmlNewProp(nullptr, x(NSStringAdditions::xmlChar(name)),
                                        x(NSStringAdditions::xmlChar(stringValue))));
}

DDXMLNode::Ptr DDXMLNode::namespaceWithName(const QString& name, const QString& stringValue) {
    initializeOnce();
    const QByteArray prefix = NSStringAdditions::xmlChar(name);
    // An empty name makes a default declaration with a null prefix. xmlNewNs refuses the prefix
    // xml, and the result is then null.
    xmlNsPtr ns = xmlNewNs(nullptr, x(NSStringAdditions::xmlChar(stringValue)),
                           name.isEmpty() ? nullptr : x(prefix));
    return nodeWithPrimitive(ns, nullptr);
}

DDXMLNode::Ptr DDXMLNode::textWithStringValue(const QString& value) {
    initializeOnce();
    return nodeWithPrimitive(xmlNewText(x(NSStringAdditions::xmlChar(value))));
}

DDXMLNode::Ptr DDXMLNode::commentWithStringValue(const QString& value) {
    initializeOnce();
    return nodeWithPrimitive(xmlNewComment(x(NSStringAdditions::xmlChar(value))));
}

DDXMLNode::Ptr DDXMLNode::processingInstructionWithName(const QString& name,
                                                        const QString& stringValue) {
    initializeOnce();
    return nodeWithPrimitive(
        xmlNewPI(x(NSStringAdditions::xmlChar(name)), x(NSStringAdditions::xmlChar(stringValue))));
}

int DDXMLNode::kind() const {
    return typeOf(genericPtr_);
}

QString DDXMLNode::name() const {
    switch (kind()) {
        case XML_NAMESPACE_DECL: {
            const xmlChar* prefix = static_cast<xmlNsPtr>(genericPtr_)->prefix;
            // A namespace's name is its prefix, empty for the default one.
            return prefix == nullptr ? QString("") : text(prefix);
        }
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            auto* node = static_cast<xmlNodePtr>(genericPtr_);
            // Local name item under prefix a gives "a:item"; with no namespace or a default one,
            // the result is just "item".
            const QString local = text(node->name);
            if (node->ns != nullptr && node->ns->prefix != nullptr) {
                return text(node->ns->prefix) + ":" + local;
            }
            return local;
        }
        case XML_DOCUMENT_NODE:
        // Kind 0 means the wrapper holds no structure.
        case 0:
            return {};
        default:
            return text(static_cast<xmlNodePtr>(genericPtr_)->name);
    }
}

void DDXMLNode::setName(const QString& name) {
    if (kind() == XML_NAMESPACE_DECL) {
        auto* ns = static_cast<xmlNsPtr>(genericPtr_);
        xmlFree(const_cast<xmlChar*>(ns->prefix));
        // The old prefix is freed; an empty name makes this the default declaration.
        ns->prefix = name.isEmpty() ? nullptr : xmlStrdup(x(NSStringAdditions::xmlChar(name)));
    } else if (kind() != XML_DOCUMENT_NODE && kind() != 0) {
        xmlNodeSetName(static_cast<xmlNodePtr>(genericPtr_), x(NSStringAdditions::xmlChar(name)));
    }
}

QString DDXMLNode::stringValue() const {
    const int k = kind();
    if (k == XML_NAMESPACE_DECL) {
        return text(static_cast<xmlNsPtr>(genericPtr_)->href);
    }
    if (k == XML_ATTRIBUTE_NODE || isTreeNode(k)) {
        // xmlNodeGetContent joins the text of all descendants, and takeText frees its copy.
        return takeText(xmlNodeGetContent(static_cast<xmlNodePtr>(genericPtr_)));
    }
    return {};
}

void DDXMLNode::setStringValue(const QString& value) {
    const int k = kind();
    const QByteArray bytes = NSStringAdditions::xmlChar(value);
    if (k == XML_NAMESPACE_DECL) {
        auto* ns = static_cast<xmlNsPtr>(genericPtr_);
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlStrdup(x(bytes));
        return;
    }
    if (k != XML_ATTRIBUTE_NODE && !isTreeNode(k)) {
        return;
    }
    auto* node = static_cast<xmlNodePtr>(genericPtr_);
    // xmlNodeSetContent would free the existing children itself and leave their wrappers dangling,
    // so they go through nodeFree first. The value is escaped because content set on an element or
    // attribute is read for entity references: "a & b" is stored as "a &amp; b" and reads back as
    // "a & b".
    if (k == XML_ELEMENT_NODE || k == XML_ATTRIBUTE_NODE) {
        // Existing children go to their wrappers or are freed; then one escaped text.
        xmlNodePtr child = node->children;
        while (child != nullptr) {
            xmlNodePtr next = child->next;
            nodeFree(child);
            child = next;
        }
        xmlChar* escaped = xmlEncodeSpecialChars(node->doc, x(bytes));
        xmlNodeSetContent(node, escaped);
        xmlFree(escaped);
    } else {
        // Text, comments and processing instructions take the value as it is.
        xmlNodeSetContent(node, x(bytes));
    }
}

DDXMLNode::List DDXMLNode::children() {
    const int k = kind();
    List list;
    // Only documents, DTDs and tree nodes report children; an attribute's text children are not
    // listed.
    if (k != XML_DOCUMENT_NODE && k != XML_DTD_NODE && !isTreeNode(k)) {
        return list;
    }
    for (xmlNodePtr child = static_cast<xmlNodePtr>(genericPtr_)->children; child != nullptr;
         child = child->next) {
        list.push_back(nodeWithPrimitive(child));
    }
    return list;
}

// Counts children of every kind, unlike DDXMLElement::insertChild, which counts only tree nodes.
int DDXMLNode::childCount() const {
    const int k = kind();
    if (k != XML_DOCUMENT_NODE && k != XML_DTD_NODE && !isTreeNode(k)) {
        return 0;
    }
    int count = 0;
    for (xmlNodePtr child = static_cast<xmlNodePtr>(genericPtr_)->children; child != nullptr;
         child = child->next) {
        ++count;
    }
    return count;
}

DDXMLNode::Ptr DDXMLNode::childAtIndex(unsigned index) {
    const unsigned count = static_cast<unsigned>(childCount());
    if (index >= count) {
        qWarning("index (%u) beyond bounds (%u)", index, count);
        return nullptr;
    }
    xmlNodePtr child = static_cast<xmlNodePtr>(genericPtr_)->children;
    for (unsigned i = 0; i < index; ++i) {
        child = child->next;
    }
    return nodeWithPrimitive(child);
}

DDXMLNode::Ptr DDXMLNode::parent() {
    if (kind() == XML_NAMESPACE_DECL) {
        // A namespace's parent is the element it is declared on, and null when it is free.
        return nodeWithPrimitive(nsParentPtr_);
    }
    return kind() == 0 ? nullptr : nodeWithPrimitive(static_cast<xmlNodePtr>(genericPtr_)->parent);
}

DDXMLNode::Ptr DDXMLNode::nextSibling() {
    if (kind() == XML_NAMESPACE_DECL || kind() == 0) {
        return nullptr;
    }
    return nodeWithPrimitive(static_cast<xmlNodePtr>(genericPtr_)->next);
}

DDXMLNode::Ptr DDXMLNode::previousSibling() {
    if (kind() == XML_NAMESPACE_DECL || kind() == 0) {
        return nullptr;
    }
    return nodeWithPrimitive(static_cast<xmlNodePtr>(genericPtr_)->prev);
}

DDXMLNode::Ptr DDXMLNode::nextNode() {
    const int k = kind();
    // Attributes and namespaces lie outside document order and have no next node.
    if (k == XML_NAMESPACE_DECL || k == XML_ATTRIBUTE_NODE || k == 0) {
        return nullptr;
    }
    auto* node = static_cast<xmlNodePtr>(genericPtr_);
    // In document order this is the first child, else the next sibling of this node or of its
    // nearest ancestor that has one. For <r><a><b/></a><c/></r>, c comes after b.
    if (node->children != nullptr) {
        return nodeWithPrimitive(node->children);
    }
    for (xmlNodePtr current = node; current != nullptr; current = current->parent) {
        if (current->next != nullptr) {
            return nodeWithPrimitive(current->next);
        }
    }
    return nullptr;
}

DDXMLNode::Ptr DDXMLNode::previousNode() {
    const int k = kind();
    if (k == XML_NAMESPACE_DECL || k == XML_ATTRIBUTE_NODE || k == 0) {
        return nullptr;
    }
    auto* node = static_cast<xmlNodePtr>(genericPtr_);
    // The previous node of a first child is its parent; otherwise it is the last descendant of the
    // previous sibling. In the same example, b comes before c.
    if (node->prev == nullptr) {
        return nodeWithPrimitive(node->parent);
    }
    xmlNodePtr deepest = node->prev;
    while (deepest->last != nullptr) {
        deepest = deepest->last;
    }
    return nodeWithPrimitive(deepest);
}

std::shared_ptr<DDXMLDocument> DDXMLNode::rootDocument() {
    const int k = kind();
    // A namespace reaches its document through the element it is declared on.
    if (k == 0 || k == XML_NAMESPACE_DECL) {
        return nsParentPtr_ != nullptr && nsParentPtr_->doc != nullptr
                   ? std::static_pointer_cast<DDXMLDocument>(nodeWithPrimitive(nsParentPtr_->doc))
                   : nullptr;
    }
    xmlDocPtr doc = static_cast<xmlNodePtr>(genericPtr_)->doc;
    return doc == nullptr ? nullptr
                          : std::static_pointer_cast<DDXMLDocument>(nodeWithPrimitive(doc));
}

// Counts all earlier siblings, of any kind.
int DDXMLNode::index() const {
    if (kind() == XML_NAMESPACE_DECL || kind() == 0) {
        return 0;
    }
    int count = 0;
    for (xmlNodePtr prev = static_cast<xmlNodePtr>(genericPtr_)->prev; prev != nullptr;
         prev = prev->prev) {
        ++count;
    }
    return count;
}

// Counts ancestors up to and including the document node: a root element has level 1 and its
// children level 2. A free node has level 0.
int DDXMLNode::level() const {
    xmlNodePtr parentNode =
        kind() == XML_NAMESPACE_DECL
            ? nsParentPtr_
            : (kind() == 0 ? nullptr : static_cast<xmlNodePtr>(genericPtr_)->parent);
    int count = 0;
    for (; parentNode != nullptr; parentNode = parentNode->parent) {
        ++count;
    }
    return count;
}

// Taken from the qualified name; no colon gives an empty prefix that is not null.
QString DDXMLNode::prefix() const {
    const QString qualified = name();
    const qsizetype colon = qualified.indexOf(':');
    return colon < 0 ? QString("") : qualified.left(colon);
}

QString DDXMLNode::localName() const {
    const QString qualified = name();
    const qsizetype colon = qualified.indexOf(':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

QString DDXMLNode::URI() const {
    const int k = kind();
    if (k != XML_ELEMENT_NODE && k != XML_ATTRIBUTE_NODE) {
        return {};
    }
    xmlNsPtr ns = static_cast<xmlNodePtr>(genericPtr_)->ns;
    return ns == nullptr ? QString() : text(ns->href);
}

namespace {

// Builds the path from this element up to the first node that is not an element. A step placed in
// a tree or document gets its position among earlier same-named element siblings, counted from 1
// and compared by local name only, while a free top element gets no position. The second item
// under the root gives /root[1]/item[2].
QString elementPath(xmlNodePtr node) {
    QString path;
    for (xmlNodePtr step = node; step != nullptr && step->type == XML_ELEMENT_NODE;
         step = step->parent) {
        const bool anchored = step->parent != nullptr || step->doc != nullptr;
        QString name = text(step->name);
        if (step->ns != nullptr && step->ns->prefix != nullptr) {
            name = text(step->ns->prefix) + ":" + name;
        }
        if (anchored) {
            int position = 1;
            for (xmlNodePtr prev = step->prev; prev != nullptr; prev = prev->prev) {
                if (prev->type == XML_ELEMENT_NODE && xmlStrEqual(prev->name, step->name)) {
                    ++position;
                }
            }
            path.prepend(QString("/%1[%2]").arg(name).arg(position));
        } else {
            path.prepend("/" + name);
        }
    }
    return path;
}

}  // namespace

QString DDXMLNode::XPath() const {
    const int k = kind();
    if (k == XML_ATTRIBUTE_NODE) {
        auto* attribute = static_cast<xmlAttrPtr>(genericPtr_);
        // A free attribute's path is just @ and its name.
        return attribute->parent == nullptr ? "@" + name()
                                            : elementPath(attribute->parent) + "/@" + name();
    }
    if (k == XML_NAMESPACE_DECL) {
        return nsParentPtr_ == nullptr ? "namespace::" + name()
                                       : elementPath(nsParentPtr_) + "/namespace::" + name();
    }
    if (k == XML_ELEMENT_NODE) {
        return elementPath(static_cast<xmlNodePtr>(genericPtr_));
    }
    return {};
}

QString DDXMLNode::XMLStringWithOptions(unsigned options) const {
    const int k = kind();
    if (k == 0) {
        return {};
    }
    if (k == XML_NAMESPACE_DECL) {
        const QString prefix = name();
        // A namespace is written as its declaration, for example xmlns:a="urn:x", or xmlns="urn:x"
        // for the default one.
        return QString("xmlns%1=\"%2\"").arg(prefix.isEmpty() ? "" : ":" + prefix, stringValue());
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    // xmlSaveNoEmptyTags is a libxml2 global, so it is set for the dump and put back afterwards.
    // Without NodeCompactEmptyElement an empty element is written as <a></a> rather than <a/>.
    const int savedNoEmpty = xmlSaveNoEmptyTags;
    xmlSaveNoEmptyTags = (options & NodeCompactEmptyElement) != 0 ? 0 : 1;
    auto* node = static_cast<xmlNodePtr>(genericPtr_);
    if (k == XML_DOCUMENT_NODE) {
        // A document's children are dumped one by one, and the XML declaration is put in front
        // afterwards.
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            xmlNodeDump(buffer, reinterpret_cast<xmlDocPtr>(node), child, 0,
                        (options & NodePrettyPrint) != 0 ? 1 : 0);
        }
    } else {
        xmlNodeDump(buffer, node->doc, node, 0, (options & NodePrettyPrint) != 0 ? 1 : 0);
    }
    xmlSaveNoEmptyTags = savedNoEmpty;
    QString result = text(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    if (k == XML_DOCUMENT_NODE) {
        result.prepend("<?xml version=\"1.0\"?>\n");
    }
    // Text keeps its surrounding whitespace; every other result is trimmed.
    return k == XML_TEXT_NODE ? result : NSStringAdditions::trimWhitespace(result);
}

std::optional<DDXMLNode::List> DDXMLNode::nodesForXPath(const QString& xpath,
                                                        std::optional<DDXMLError>& error) {
    initializeOnce();
    const int k = kind();
    xmlDocPtr doc = nullptr;
    if (k == XML_DOCUMENT_NODE) {
        doc = static_cast<xmlDocPtr>(genericPtr_);
    } else if (isTreeNode(k)) {
        doc = static_cast<xmlNodePtr>(genericPtr_)->doc;
    } else {
        return std::nullopt;
    }
    auto* node = static_cast<xmlNodePtr>(genericPtr_);
    // A free tree gets a document for the query's while, rooted at its top so that the node
    // stays where it is.
    xmlNodePtr top = node;
    while (top->parent != nullptr) {
        top = top->parent;
    }
    const bool temporaryDocument = doc == nullptr;
    if (temporaryDocument) {
        doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        xmlDocSetRootElement(doc, top);
    }
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    context->node = k == XML_DOCUMENT_NODE ? reinterpret_cast<xmlNodePtr>(doc) : node;
    // Prefixed declarations on the root element are registered so the query can use those
    // prefixes. A default namespace cannot be registered, so unprefixed names in the query match
    // only elements without a namespace.
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
        for (xmlNsPtr ns = root->nsDef; ns != nullptr; ns = ns->next) {
            if (ns->prefix != nullptr) {
                xmlXPathRegisterNs(context, ns->prefix, ns->href);
            }
        }
    }
    // Cleared so the error reported below comes from this evaluation and not from an earlier call.
    threadLastError.reset();
    const QByteArray expression = NSStringAdditions::xmlChar(xpath);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(x(expression), context);
    std::optional<List> nodes;
    // A failed evaluation returns nullopt with the recorded error, or with a generic XPath error
    // if none was recorded.
    if (result == nullptr) {
        error = lastError().value_or(DDXMLError{kErrorDomain, XPATH_EXPR_ERROR, "XPath error"});
    } else {
        error.reset();
        nodes = List{};
        // A result that is not a node set, such as a number or string, gives an empty list.
        if (result->type == XPATH_NODESET && result->nodesetval != nullptr) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlNodePtr found = result->nodesetval->nodeTab[i];
                if (found->type == XML_NAMESPACE_DECL) {
                    // XPath hands out copies of namespaces: give the caller a free one of its own.
                    auto* ns = reinterpret_cast<xmlNsPtr>(found);
                    nodes->push_back(
                        nodeWithPrimitive(xmlNewNs(nullptr, ns->href, ns->prefix), nullptr));
                } else {
                    nodes->push_back(nodeWithPrimitive(found));
                }
            }
        }
        xmlXPathFreeObject(result);
    }
    xmlXPathFreeContext(context);
    // The tree is unlinked and the document's children cleared before xmlFreeDoc, so the document
    // is freed alone; the tree goes back to being free and owned by its wrappers.
    if (temporaryDocument) {
        xmlUnlinkNode(top);
        doc->children = nullptr;
        clearSubtreeDocumentPointers(top);
        xmlFreeDoc(doc);
    }
    return nodes;
}

void DDXMLNode::detach() {
    const int k = kind();
    // A namespace is unlinked from its element's declaration list and references to it are
    // cleared; its wrapper then owns it.
    if (k == XML_NAMESPACE_DECL) {
        if (nsParentPtr_ != nullptr) {
            auto* ns = static_cast<xmlNsPtr>(genericPtr_);
            xmlNsPtr* link = &nsParentPtr_->nsDef;
            while (*link != nullptr && *link != ns) {
                link = &(*link)->next;
            }
            if (*link == ns) {
                *link = ns->next;
            }
            ns->next = nullptr;
            clearNamespaceReferences(nsParentPtr_, ns);
            nsParentPtr_ = nullptr;
        }
        return;
    }
    // Attributes and tree nodes are cut loose; documents and DTDs are left in place.
    if (k == XML_ATTRIBUTE_NODE || isTreeNode(k)) {
        cutLoose(static_cast<xmlNodePtr>(genericPtr_));
    }
}

// Copies are deep and have no parent, so their wrappers own them.
DDXMLNode::Ptr DDXMLNode::copy() const {
    const int k = kind();
    switch (k) {
        case XML_DOCUMENT_NODE:
            return nodeWithPrimitive(xmlCopyDoc(static_cast<xmlDocPtr>(genericPtr_), 1));
        case XML_NAMESPACE_DECL: {
            auto* ns = static_cast<xmlNsPtr>(genericPtr_);
            return nodeWithPrimitive(xmlNewNs(nullptr, ns->href, ns->prefix), nullptr);
        }
        case XML_ATTRIBUTE_NODE: {
            auto* attribute = static_cast<xmlAttrPtr>(genericPtr_);
            xmlAttrPtr copied = xmlCopyProp(nullptr, attribute);
            if (copied != nullptr && attribute->ns != nullptr) {
                // A free attribute owns its namespace, so the copy gets its own declaration rather
                // than sharing the original's.
                copied->ns = newNamespace(nullptr, attribute->ns->href, attribute->ns->prefix);
            }
            return nodeWithPrimitive(copied);
        }
        case XML_DTD_NODE:
            return nodeWithPrimitive(xmlCopyDtd(static_cast<xmlDtdPtr>(genericPtr_)));
        case 0:
            return nullptr;
        default:
            // Copied with no document, so the copy is free of the original's document.
            return nodeWithPrimitive(
                xmlDocCopyNode(static_cast<xmlNodePtr>(genericPtr_), nullptr, 1));
    }
}

// Returns this thread's latest error, which may come from an earlier call unless that path reset
// it.
std::optional<DDXMLError> DDXMLNode::lastError() {
    return threadLastError;
}
