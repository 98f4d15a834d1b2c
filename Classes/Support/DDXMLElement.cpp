/*
 * Gives element wrappers lookup and editing of their children, attributes and namespace
 * declarations by working on the libxml2 structures directly. Every edit keeps DDXMLNode's
 * ownership rule: a node linked into the tree belongs to the tree, a removed node that still has a
 * wrapper is cut loose and handed to it, and an unwrapped one is freed. Adding takes only free
 * nodes, so a caller must detach or copy a node first, and an attribute or namespace with the same
 * name or prefix is removed before the new one goes in. Namespace lookups walk from this element
 * up through its element ancestors.
 */
#include "Classes/Support/DDXMLElement.h"

#include "Classes/Support/DDXMLDocument.h"
#include "Classes/Support/NSStringAdditions.h"

#include <libxml/tree.h>

namespace {

// Views UTF-8 bytes as libxml2 characters; the byte array must outlive every use of the pointer.
const xmlChar* x(const QByteArray& bytes) {
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

QString text(const xmlChar* value) {
    return value == nullptr ? QString() : QString::fromUtf8(reinterpret_cast<const char*>(value));
}

// Splits at the first colon: "a:item" gives ("a", "item"), and "item" gives an empty prefix and
// "item".
std::pair<QString, QString> splitName(const QString& name) {
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? std::pair{QString(), name}
                     : std::pair{name.left(colon), name.mid(colon + 1)};
}

// The name as written in the document, prefix included, used to compare children and attributes by
// qualified name.
QString qualifiedName(xmlNodePtr node) {
    const QString local = text(node->name);
    return node->ns != nullptr && node->ns->prefix != nullptr ? text(node->ns->prefix) + ":" + local
                                                              : local;
}

}  // namespace

// The temporary document is freed on return. Detaching the root first unlinks it, copies in the
// namespace declarations it uses from outside and clears its document pointers, so the returned
// element survives on its own.
DDXMLElement::ElementPtr DDXMLElement::initWithXMLString(const QString& xml,
                                                         std::optional<DDXMLError>& error) {
    auto document = DDXMLDocument::initWithXMLString(xml, 0, error);
    if (document == nullptr) {
        return nullptr;
    }
    auto root = document->rootElement();
    if (root != nullptr) {
        root->detach();
    }
    return root;
}

DDXMLElement::ElementPtr DDXMLElement::elementWithNameXmlns(const QString& name,
                                                            const QString& ns) {
    auto element = elementWithName(name);
    if (element != nullptr) {
        element->setXmlns(ns);
    }
    return element;
}

DDXMLElement::ElementList DDXMLElement::elementsForName(const QString& name) {
    const auto [prefix, local] = splitName(name);
    xmlNsPtr scoped = nullptr;
    // The prefix is looked up from this element upward, so a child written with another prefix
    // bound to the same URI also matches: with a bound to urn:x, "a:item" also finds <b:item>
    // where b is urn:x.
    if (!prefix.isEmpty()) {
        scoped = xmlSearchNs(element()->doc, element(), x(NSStringAdditions::xmlChar(prefix)));
    }
    ElementList found;
    for (xmlNodePtr child = element()->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        const bool sameName = qualifiedName(child) == name;
        const bool sameNamespace = scoped != nullptr && text(child->name) == local &&
                                   child->ns != nullptr &&
                                   xmlStrEqual(child->ns->href, scoped->href);
        if (sameName || sameNamespace) {
            found.push_back(std::static_pointer_cast<DDXMLElement>(nodeWithPrimitive(child)));
        }
    }
    return found;
}

// A child without a namespace yields a null URI, which Qt compares equal to an empty string, so an
// empty uri finds the unnamespaced children.
DDXMLElement::ElementList DDXMLElement::elementsForLocalName(const QString& localName,
                                                             const QString& uri) {
    ElementList found;
    for (xmlNodePtr child = element()->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && text(child->name) == localName &&
            text(child->ns != nullptr ? child->ns->href : nullptr) == uri) {
            found.push_back(std::static_pointer_cast<DDXMLElement>(nodeWithPrimitive(child)));
        }
    }
    return found;
}

DDXMLElement::ElementPtr DDXMLElement::elementForName(const QString& name) {
    const auto list = elementsForName(name);
    return list.empty() ? nullptr : list.front();
}

DDXMLElement::ElementPtr DDXMLElement::elementForName(const QString& name, const QString& xmlns) {
    const auto list = elementsForLocalName(name, xmlns);
    return list.empty() ? nullptr : list.front();
}

DDXMLNode::List DDXMLElement::attributes() {
    List list;
    for (xmlAttrPtr attribute = element()->properties; attribute != nullptr;
         attribute = attribute->next) {
        list.push_back(nodeWithPrimitive(attribute));
    }
    return list;
}

// Compares qualified names, so "id" finds only an attribute that has no prefix.
DDXMLNode::Ptr DDXMLElement::attributeForName(const QString& name) {
    for (xmlAttrPtr attribute = element()->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (qualifiedName(reinterpret_cast<xmlNodePtr>(attribute)) == name) {
            return nodeWithPrimitive(attribute);
        }
    }
    return nullptr;
}

QMap<QString, QString> DDXMLElement::attributesAsDictionary() {
    QMap<QString, QString> dictionary;
    for (const Ptr& attribute : attributes()) {
        dictionary.insert(attribute->name(), attribute->stringValue());
    }
    return dictionary;
}

// Shared check for addChild and insertChild. It refuses null, non-tree kinds and any node still
// linked under a parent, since linking one node into two lists would corrupt both.
bool DDXMLElement::acceptsChild(const Ptr& child) {
    if (child == nullptr) {
        return false;
    }
    if (!isTreeNode(child->kind())) {
        qWarning(
            "Elements can only have text, elements, processing instructions, and comments as "
            "children");
        return false;
    }
    if (static_cast<xmlNodePtr>(child->primitive())->parent != nullptr) {
        qWarning("Cannot add a child that has a parent; detach or copy first");
        return false;
    }
    return true;
}

// Links by hand: libxml2's own calls merge a text node into a text neighbour and free it,
// which would leave its wrapper dangling.
void DDXMLElement::linkChild(_xmlNode* child, _xmlNode* before) {
    // A node from another document, or from none, gets its document pointers set to this element's
    // document.
    if (child->doc != element()->doc) {
        xmlSetTreeDoc(child, element()->doc);
    }
    child->parent = element();
    child->next = before;
    // Inserting before a node takes that node's old neighbour, and appending takes the current
    // last child. A null prev means the child becomes the first, so the head pointer moves
    // instead.
    child->prev = before != nullptr ? before->prev : element()->last;
    if (child->prev != nullptr) {
        child->prev->next = child;
    } else {
        element()->children = child;
    }
    if (before != nullptr) {
        before->prev = child;
    } else {
        element()->last = child;
    }
}

void DDXMLElement::addChild(const Ptr& child) {
    if (acceptsChild(child)) {
        linkChild(static_cast<xmlNodePtr>(child->primitive()), nullptr);
    }
}

void DDXMLElement::insertChild(const Ptr& child, unsigned index) {
    if (!acceptsChild(child)) {
        return;
    }
    // Counts only tree-node children and remembers the one at position index; if index equals the
    // count, at stays null and the child is appended. With two tree children, index 2 appends and
    // index 3 is refused with a warning.
    unsigned treeChildren = 0;
    xmlNodePtr at = nullptr;
    for (xmlNodePtr current = element()->children; current != nullptr; current = current->next) {
        if (isTreeNode(current->type)) {
            if (treeChildren == index) {
                at = current;
            }
            ++treeChildren;
        }
    }
    if (index > treeChildren) {
        qWarning("index (%u) beyond bounds (%u)", index, treeChildren);
        return;
    }
    linkChild(static_cast<xmlNodePtr>(child->primitive()), at);
}

void DDXMLElement::releaseChild(_xmlNode* child) {
    // A wrapped child goes to its wrapper; any other is freed.
    nodeFree(child);
}

// Does nothing for a node whose parent is another element or none.
void DDXMLElement::removeChild(const Ptr& child) {
    if (child != nullptr && isTreeNode(child->kind()) &&
        static_cast<xmlNodePtr>(child->primitive())->parent == element()) {
        releaseChild(static_cast<xmlNodePtr>(child->primitive()));
    }
}

// childAtIndex counts children of every kind, unlike insertChild; an index out of range warns
// there, and the null result is ignored here.
void DDXMLElement::removeChildAtIndex(unsigned index) {
    removeChild(childAtIndex(index));
}

void DDXMLElement::removeAllChildren() {
    xmlNodePtr child = element()->children;
    while (child != nullptr) {
        // Taken before releasing, since a released child is unlinked or freed and its next pointer
        // can no longer be followed.
        xmlNodePtr next = child->next;
        if (isTreeNode(child->type)) {
            releaseChild(child);
        }
        child = next;
    }
}

void DDXMLElement::setChildren(const List& children) {
    // Children that addChild rejects are skipped; the old children are gone either way.
    removeAllChildren();
    for (const Ptr& child : children) {
        addChild(child);
    }
}

void DDXMLElement::addAttribute(const Ptr& attribute) {
    if (attribute == nullptr || attribute->kind() != XML_ATTRIBUTE_NODE) {
        qWarning("Not an attribute");
        return;
    }
    auto* attr = static_cast<xmlAttrPtr>(attribute->primitive());
    if (attr->parent != nullptr) {
        qWarning("Cannot add an attribute with a parent; detach or copy first");
        return;
    }
    // Removed first so the element never holds two attributes with one qualified name.
    removeAttributeForName(attribute->name());
    // namespaceAt reuses a matching declaration in scope or declares one on this element, possibly
    // under a new prefix.
    if (attr->ns != nullptr) {
        // A free attribute owns its namespace: use the element's declaration instead.
        xmlNsPtr own = attr->ns;
        attr->ns = namespaceAt(element(), own);
        xmlFreeNs(own);
    }
    attr->parent = element();
    xmlSetTreeDoc(reinterpret_cast<xmlNodePtr>(attr), element()->doc);
    if (element()->properties == nullptr) {
        element()->properties = attr;
    } else {
        // Appended at the end of the property list, so attribute order follows the order of
        // adding.
        xmlAttrPtr last = element()->properties;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = attr;
        attr->prev = last;
    }
}

void DDXMLElement::addAttributeWithName(const QString& name, const QString& value) {
    addAttribute(attributeWithName(name, value));
}

void DDXMLElement::removeAttribute(const Ptr& attribute) {
    if (attribute == nullptr || attribute->kind() != XML_ATTRIBUTE_NODE) {
        return;
    }
    auto* attr = static_cast<xmlAttrPtr>(attribute->primitive());
    // An attribute under another element is left alone.
    if (attr->parent == element()) {
        cutLoose(reinterpret_cast<xmlNodePtr>(attr));  // the wrapper now owns it
    }
}

// Removes only the first attribute whose qualified name matches.
void DDXMLElement::removeAttributeForName(const QString& name) {
    xmlAttrPtr attribute = element()->properties;
    while (attribute != nullptr) {
        xmlAttrPtr next = attribute->next;
        if (qualifiedName(reinterpret_cast<xmlNodePtr>(attribute)) == name) {
            if (attribute->_private != nullptr) {
                cutLoose(reinterpret_cast<xmlNodePtr>(attribute));  // its wrapper owns it
            } else {
                xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attribute));
                xmlFreeProp(attribute);
            }
            return;
        }
        attribute = next;
    }
}

void DDXMLElement::removeAllAttributes() {
    // Each pass removes the head attribute by its own name, so the loop ends when the list is
    // empty.
    while (element()->properties != nullptr) {
        removeAttributeForName(qualifiedName(reinterpret_cast<xmlNodePtr>(element()->properties)));
    }
}

void DDXMLElement::setAttributes(const List& attributes) {
    removeAllAttributes();
    for (const Ptr& attribute : attributes) {
        addAttribute(attribute);
    }
}

// The wrappers record this element as their parent, so detaching one later unlinks it from here.
DDXMLNode::List DDXMLElement::namespaces() {
    List list;
    for (xmlNsPtr ns = element()->nsDef; ns != nullptr; ns = ns->next) {
        list.push_back(nodeWithPrimitive(ns, element()));
    }
    return list;
}

DDXMLNode::Ptr DDXMLElement::namespaceForPrefix(const QString& prefix) {
    for (xmlNsPtr ns = element()->nsDef; ns != nullptr; ns = ns->next) {
        // An empty prefix matches the default declaration, whose prefix is null.
        if (text(ns->prefix).isEmpty() ? prefix.isEmpty() : text(ns->prefix) == prefix) {
            return nodeWithPrimitive(ns, element());
        }
    }
    return nullptr;
}

void DDXMLElement::addNamespace(const Ptr& ns) {
    if (ns == nullptr || ns->kind() != XML_NAMESPACE_DECL) {
        qWarning("Not a namespace");
        return;
    }
    // Refused while it is declared on an element; a namespace wrapped without a parent counts as
    // free.
    if (ns->nsParentPtr_ != nullptr) {
        qWarning("Cannot add a namespace with a parent; detach or copy first");
        return;
    }
    // Replaces any declaration with the same prefix, which also clears references to it starting
    // from this element.
    removeNamespaceForPrefix(ns->name());
    auto* declaration = static_cast<xmlNsPtr>(ns->primitive());
    declaration->next = nullptr;
    if (element()->nsDef == nullptr) {
        element()->nsDef = declaration;
    } else {
        xmlNsPtr last = element()->nsDef;
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = declaration;
    }
    ns->nsParentPtr_ = element();
    // A default declaration also becomes the element's own namespace, which is how setXmlns
    // changes the element's namespace.
    if (declaration->prefix == nullptr) {
        element()->ns = declaration;
    }
}

void DDXMLElement::removeNamespace(const Ptr& ns) {
    if (ns != nullptr && ns->kind() == XML_NAMESPACE_DECL && ns->nsParentPtr_ == element()) {
        ns->detach();
    }
}

void DDXMLElement::removeNamespaceForPrefix(const QString& prefix) {
    // Walks by the address of each link, so a match can be unlinked without keeping the previous
    // node.
    xmlNsPtr* link = &element()->nsDef;
    while (*link != nullptr) {
        xmlNsPtr ns = *link;
        const bool matches =
            text(ns->prefix).isEmpty() ? prefix.isEmpty() : text(ns->prefix) == prefix;
        if (!matches) {
            link = &ns->next;
            continue;
        }
        *link = ns->next;
        ns->next = nullptr;
        // Otherwise nodes would still point at the removed declaration, which is freed below or
        // handed to a wrapper.
        clearNamespaceReferences(element(), ns);
        // A wrapped declaration becomes free and is freed later by its wrapper; an unwrapped one
        // is freed now.
        if (ns->_private != nullptr) {
            static_cast<DDXMLNode*>(ns->_private)->nsParentPtr_ = nullptr;
        } else {
            xmlFreeNs(ns);
        }
        return;
    }
}

void DDXMLElement::removeAllNamespaces() {
    // Each pass removes the first declaration by its prefix; a null prefix reads as empty and so
    // matches the default one.
    while (element()->nsDef != nullptr) {
        removeNamespaceForPrefix(text(element()->nsDef->prefix));
    }
}

void DDXMLElement::setNamespaces(const List& namespaces) {
    removeAllNamespaces();
    for (const Ptr& ns : namespaces) {
        addNamespace(ns);
    }
}

DDXMLNode::Ptr DDXMLElement::resolveNamespaceForName(const QString& name) {
    // A name without a colon looks for the default declaration. The walk stops at the first node
    // that is not an element, such as the document.
    const QString prefix = splitName(name).first;
    const QByteArray bytes = NSStringAdditions::xmlChar(prefix);
    for (xmlNodePtr node = element(); node != nullptr && node->type == XML_ELEMENT_NODE;
         node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
            if (prefix.isEmpty() ? ns->prefix == nullptr : xmlStrEqual(ns->prefix, x(bytes))) {
                return nodeWithPrimitive(ns, node);
            }
        }
    }
    return nullptr;
}

QString DDXMLElement::resolvePrefixForNamespaceURI(const QString& uri) {
    const QByteArray bytes = NSStringAdditions::xmlChar(uri);
    for (xmlNodePtr node = element(); node != nullptr && node->type == XML_ELEMENT_NODE;
         node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
            if (xmlStrEqual(ns->href, x(bytes))) {
                // The default namespace gives an empty string that is not null, so callers can
                // tell it apart from no binding, which returns a null string.
                return ns->prefix == nullptr ? QString("") : text(ns->prefix);
            }
        }
    }
    return {};
}

QString DDXMLElement::xmlns() {
    // Only a declaration made on this element counts, not one inherited from an ancestor.
    const Ptr ns = namespaceForPrefix("");
    return ns == nullptr ? QString() : ns->stringValue();
}

void DDXMLElement::setXmlns(const QString& uri) {
    // namespaceWithName with an empty name makes a free default declaration, and addNamespace
    // replaces the old one.
    addNamespace(namespaceWithName("", uri));
}
