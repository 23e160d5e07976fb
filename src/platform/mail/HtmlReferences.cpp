/*
 * Parses an HTML text with Gumbo and writes it back out, asking the caller's Decide about each
 * attribute, style address and comment that a mail reader would load or show, so each can be kept,
 * replaced or dropped. parsedAndWritten first scans the raw bytes with nestsDeeperThan and refuses
 * texts nested beyond kMaxNesting. It then parses with every allocation routed through
 * ParserMemory, and Writer walks the tree with an explicit stack, emitting tags, escaped text and
 * decided values into one buffer. The tree is freed by ParserMemory's destructor rather than by
 * the parser. rewrite returns the written text; imageSources discards it and keeps only what its
 * callback saw.
 */
#include "platform/mail/HtmlReferences.h"

#include "platform/mail/MailError.h"
#include "platform/mail/StyleAddresses.h"

#include <gumbo.h>

#include <cstddef>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tarvelo::mail {

namespace {

// Every block the parser takes, so that all of them are freed in one walk afterwards: the
// parser's own clean-up recurses into the tree, and a text nested deeply enough would
// exhaust the stack.
class ParserMemory {
public:
    // The head is the sentinel of a circular doubly linked list: an empty list is the head
    // pointing at itself both ways, so linking and unlinking need no null checks.
    ParserMemory() { m_head.previous = m_head.next = &m_head; }
    ~ParserMemory()
    {
        // Frees every block the parser did not free itself, which after a parse includes the whole
        // output tree; next is read before free so the walk never touches freed memory.
        for (Block *block = m_head.next; block != &m_head;) {
            Block *next = block->next;
            std::free(block);
            block = next;
        }
    }
    // A copy would duplicate the head while the blocks still point at the original's address.
    ParserMemory(const ParserMemory &) = delete;
    ParserMemory &operator=(const ParserMemory &) = delete;

    // Static so it fits Gumbo's allocator hook; self is the userdata that parsedAndWritten sets to
    // this object.
    static void *allocate(void *self, size_t size)
    {
        // Each block carries its list links in a kHeader-byte header in front of the memory handed
        // to the parser.
        auto *block = static_cast<Block *>(std::malloc(kHeader + size));
        // The parser has no way to go on without it.
        if (!block)
            std::abort();
        Block &head = static_cast<ParserMemory *>(self)->m_head;
        // Links the new block right after the head, so an allocation costs constant time whatever
        // the list's length.
        block->previous = &head;
        block->next = head.next;
        head.next->previous = block;
        head.next = block;
        // kHeader is a multiple of the strictest alignment, so the returned pointer is aligned as
        // malloc's own result is.
        return reinterpret_cast<char *>(block) + kHeader;
    }

    // Finds the header kHeader bytes before the pointer and unlinks it in constant time; a null
    // pointer is ignored, as free would ignore it.
    static void deallocate(void *, void *memory)
    {
        if (!memory)
            return;
        auto *block = reinterpret_cast<Block *>(static_cast<char *>(memory) - kHeader);
        block->previous->next = block->next;
        block->next->previous = block->previous;
        std::free(block);
    }

private:
    struct Block {
        Block *previous;
        Block *next;
    };
    // Rounds sizeof(Block) up to a multiple of alignof(max_align_t): two 8-byte pointers make 16
    // bytes, which stays 16 with an alignment of 16 and becomes 32 with an alignment of 32.
    static constexpr size_t kHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t)
                                      * alignof(std::max_align_t);
    Block m_head{};
};

bool isHtml(const GumboElement &e, GumboTag tag)
{
    return e.tag_namespace == GUMBO_NAMESPACE_HTML && e.tag == tag;
}

// Elements that never have content or an end tag: the writer emits only their start tag and never
// descends into them.
bool isVoid(const GumboElement &e)
{
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (e.tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Elements whose text the parser takes literally, and which is written back so.
bool holdsRawText(const GumboElement &e)
{
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (e.tag) {
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_PLAINTEXT:
        return true;
    default:
        return false;
    }
}

// <html>, <head> or <body> that the text leaves out: the parser adds them, the writer does not.
bool isImpliedWrapper(const GumboElement &e)
{
    // An empty original_tag means the parser made the element up; with no attributes either, only
    // its tags are left out, and its children are still written.
    return (isHtml(e, GUMBO_TAG_HTML) || isHtml(e, GUMBO_TAG_HEAD) || isHtml(e, GUMBO_TAG_BODY))
           && e.original_tag.length == 0 && e.attributes.length == 0;
}

// original_tag holds the whole source tag, which gumbo_tag_from_original_text narrows to the name.
// SVG names get their mixed case back, known tags use Gumbo's lower-case name, and any other tag
// uses its source name in lower case.
QByteArray tagName(const GumboElement &e)
{
    GumboStringPiece original = e.original_tag;
    // A made-up element has an empty original_tag and nothing to narrow.
    if (original.length > 0)
        gumbo_tag_from_original_text(&original);
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG && original.length > 0) {
        if (const char *svgName = gumbo_normalize_svg_tagname(&original))
            return svgName;
    }
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(e.tag);
    return QByteArray(original.data, qsizetype(original.length)).toLower();
}

// Gumbo keeps an attribute's namespace apart from its local name; the prefix is put back so that,
// for example, an xlink href is written as xlink:href. A bare xmlns stays bare.
QByteArray attributeName(const GumboAttribute &a)
{
    const QByteArray name(a.name);
    switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
        return "xlink:" + name;
    case GUMBO_ATTR_NAMESPACE_XML:
        return "xml:" + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        return name == "xmlns" ? name : "xmlns:" + name;
    case GUMBO_ATTR_NAMESPACE_NONE:
        break;
    }
    return name;
}

// Serves both text and attribute values; double quotes need escaping only inside attributes,
// because values are always written between double quotes.
void appendEscaped(QByteArray &out, const char *text, bool inAttribute)
{
    for (const char *c = text; *c; ++c) {
        switch (*c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (inAttribute)
                out += "&quot;";
            else
                out += '"';
            break;
        // U+00A0 is the UTF-8 pair C2 A0. At the end of the text, c[1] is the terminating NUL,
        // which fails the test, so a lone C2 is copied as is.
        case '\xC2':
            // U+00A0, which a reader would otherwise take for a plain blank.
            if (c[1] == '\xA0') {
                out += "&nbsp;";
                ++c;
                break;
            }
            out += *c;
            break;
        default:
            out += *c;
        }
    }
}

// What an attribute of an element loads, if anything.
enum class Loads { Nothing, ImageSource, Address, Addresses, Style };

// Decides per element and attribute what is offered to Decide, and as which kind; the order of the
// tests matters, since style, src and srcset are recognized on any element.
Loads whatLoads(const GumboElement &e, const GumboAttribute &a)
{
    const QByteArrayView name(a.name);
    const bool html = e.tag_namespace == GUMBO_NAMESPACE_HTML;
    const bool svg = e.tag_namespace == GUMBO_NAMESPACE_SVG;
    if (a.attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK)
        return name == "href" && !(svg && e.tag == GUMBO_TAG_A) ? Loads::Address : Loads::Nothing;
    if (a.attr_namespace != GUMBO_ATTR_NAMESPACE_NONE)
        return Loads::Nothing;
    if (name == "style")
        return Loads::Style;
    if (name == "src")
        return isHtml(e, GUMBO_TAG_IMG) ? Loads::ImageSource : Loads::Address;
    if (name == "srcset" || name == "imagesrcset")
        return Loads::Addresses;
    // A link to follow (<a>, <area>) is the writer's choice, not something the mail loads.
    if (name == "href") {
        if (html)
            return e.tag == GUMBO_TAG_LINK || e.tag == GUMBO_TAG_BASE ? Loads::Address : Loads::Nothing;
        return svg && e.tag != GUMBO_TAG_A ? Loads::Address : Loads::Nothing;
    }
    if (name == "data")
        return isHtml(e, GUMBO_TAG_OBJECT) ? Loads::Address : Loads::Nothing;
    if (name == "poster" || name == "background" || name == "lowsrc" || name == "dynsrc" || name == "codebase"
        || name == "manifest")
        return Loads::Address;
    return Loads::Nothing;
}

// The addresses of a srcset, each followed by its optional width or density.
QStringList srcsetAddresses(const QString &value)
{
    QStringList addresses;
    // The HTML whitespace characters: space, tab, line feed, carriage return and form feed.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; };
    qsizetype i = 0;
    const qsizetype n = value.size();
    while (i < n) {
        while (i < n && (blank(value.at(i)) || value.at(i) == u','))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !blank(value.at(i)))
            ++i;
        QString address = value.mid(start, i - start);
        // An address that ends in commas has no descriptor; its trailing commas are separators,
        // not part of it.
        if (address.endsWith(u',')) {
            while (address.endsWith(u','))
                address.chop(1);
        } else {
            // Parentheses are counted so that a comma inside a descriptor's parentheses does not
            // end the candidate.
            int parentheses = 0;
            for (; i < n; ++i) {
                const QChar c = value.at(i);
                if (c == u'(')
                    ++parentheses;
                else if (c == u')' && parentheses > 0)
                    --parentheses;
                else if (c == u',' && parentheses == 0)
                    break;
            }
        }
        addresses.append(address);
    }
    return addresses;
}

// Writes a parsed tree back out as HTML into m_out, offering each reference to m_decide in
// document order.
class Writer {
public:
    explicit Writer(const HtmlReferences::Decide &decide) : m_decide(decide) {}

    QByteArray write(const GumboNode *document);

private:
    // One entry of the explicit stack: the node whose children are being written, the index of its
    // next child, the end tag to write once they are done (empty for the document and implied
    // wrappers), and how its text is written.
    struct Open {
        const GumboNode *node = nullptr;
        unsigned next = 0;
        QByteArray endTag;
        bool rawText = false;
        bool style = false;
    };

    ReferenceFate decide(HtmlReference::Kind kind, const QString &value) const { return m_decide({kind, value}); }
    void doctype(const GumboDocument &document);
    bool startTag(const GumboElement &e);
    std::optional<QString> attributeValue(const GumboElement &e, const GumboAttribute &a, bool &dropElement) const;
    void text(const GumboNode *node, const Open &parent);
    void comment(const GumboNode *node);

    // Held by reference, so a Writer must not outlive the Decide it was built with;
    // parsedAndWritten builds and uses it in one expression.
    const HtmlReferences::Decide &m_decide;
    QByteArray m_out;
};

QByteArray Writer::write(const GumboNode *document)
{
    doctype(document->v.document);
    // Depth first without recursion: a text may nest elements deeper than a stack allows.
    std::vector<Open> open(1);
    open.back().node = document;
    while (!open.empty()) {
        Open &parent = open.back();
        const GumboVector &children =
            parent.node->type == GUMBO_NODE_DOCUMENT ? parent.node->v.document.children : parent.node->v.element.children;
        // All children are written: the element's end tag closes it and the walk returns to its
        // parent.
        if (parent.next >= children.length) {
            m_out += parent.endTag;
            open.pop_back();
            continue;
        }
        // parent refers into the vector, so its counter is advanced here, before any push_back
        // that might reallocate; parent is not used after the push.
        const auto *child = static_cast<const GumboNode *>(children.data[parent.next++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            text(child, parent);
            break;
        case GUMBO_NODE_COMMENT:
            comment(child);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &e = child->v.element;
            // An implied wrapper writes no tags of its own, but it is still pushed so that its
            // children are written.
            const bool tags = !isImpliedWrapper(e);
            // False means an image whose source was dropped: nothing is pushed, so the element and
            // its whole subtree are left out.
            if (tags && !startTag(e))
                break;
            if (tags && isVoid(e))
                break;
            Open element;
            element.node = child;
            if (tags)
                element.endTag = "</" + tagName(e) + '>';
            // The flags are set here, once per element, and every text child reads them from its
            // Open entry.
            element.rawText = holdsRawText(e);
            element.style = e.tag == GUMBO_TAG_STYLE
                            && (e.tag_namespace == GUMBO_NAMESPACE_HTML || e.tag_namespace == GUMBO_NAMESPACE_SVG);
            open.push_back(element);
            break;
        }
        case GUMBO_NODE_DOCUMENT:
            break;
        }
    }
    return m_out;
}

// Writes a doctype only when the source had one. A system identifier alone follows SYSTEM, and
// after a public one it follows bare, so a system "x.dtd" with no public one gives <!DOCTYPE html
// SYSTEM "x.dtd">.
void Writer::doctype(const GumboDocument &document)
{
    if (!document.has_doctype)
        return;
    m_out += "<!DOCTYPE";
    if (document.name && *document.name)
        m_out += QByteArray(" ") + document.name;
    const QByteArray publicId(document.public_identifier ? document.public_identifier : "");
    const QByteArray systemId(document.system_identifier ? document.system_identifier : "");
    if (!publicId.isEmpty())
        m_out += " PUBLIC \"" + publicId + '"';
    if (!systemId.isEmpty())
        m_out += (publicId.isEmpty() ? " SYSTEM \"" : " \"") + systemId + '"';
    m_out += '>';
}

// Writes the start tag with its attributes, each reference decided; false (and nothing
// written) when the element goes with its image source.
bool Writer::startTag(const GumboElement &e)
{
    // The tag is built in a local buffer and appended only at the end, so a false return leaves
    // m_out untouched.
    QByteArray tag = '<' + tagName(e);
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto &a = *static_cast<const GumboAttribute *>(e.attributes.data[i]);
        bool dropElement = false;
        const std::optional<QString> value = attributeValue(e, a, dropElement);
        if (dropElement)
            return false;
        if (!value)
            continue;
        // Every kept attribute is written double-quoted, its value escaped again after the parser
        // decoded its character references.
        tag += ' ' + attributeName(a) + "=\"";
        appendEscaped(tag, value->toUtf8().constData(), true);
        tag += '"';
    }
    m_out += tag + '>';
    // The parser drops one line break right after these tags.
    if (isHtml(e, GUMBO_TAG_PRE) || isHtml(e, GUMBO_TAG_TEXTAREA) || isHtml(e, GUMBO_TAG_LISTING)) {
        const auto *first = e.children.length > 0 ? static_cast<const GumboNode *>(e.children.data[0]) : nullptr;
        if (first && (first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE)
            && first->v.text.text[0] == '\n')
            m_out += '\n';
    }
    return true;
}

// The value an attribute keeps; nothing when it goes.
std::optional<QString> Writer::attributeValue(const GumboElement &e, const GumboAttribute &a, bool &dropElement) const
{
    // Returns the value to write, or nothing to leave the attribute out; dropElement is set only
    // for a dropped image source.
    const QString value = QString::fromUtf8(a.value);
    switch (whatLoads(e, a)) {
    case Loads::Nothing:
        return value;
    case Loads::Style: {
        // Each style address is offered to decide, and the ones it drops are emptied; Keep and
        // Replace leave the address as it is.
        return withoutStyleAddresses(value, [this](const QString &address) {
            return decide(HtmlReference::Kind::Style, address).action == ReferenceFate::Action::Drop;
        });
    }
    case Loads::Addresses: {
        // Every address is offered to decide even after one is dropped, because decide is called
        // before keep is tested; a single drop removes the whole attribute, and replacements are
        // not applied.
        bool keep = true;
        for (const QString &address : srcsetAddresses(value))
            keep = decide(HtmlReference::Kind::Attribute, address).action != ReferenceFate::Action::Drop && keep;
        return keep ? std::optional<QString>(value) : std::nullopt;
    }
    case Loads::ImageSource:
    case Loads::Address: {
        const bool image = whatLoads(e, a) == Loads::ImageSource;
        const ReferenceFate fate =
            decide(image ? HtmlReference::Kind::ImageSource : HtmlReference::Kind::Attribute, value);
        if (fate.action == ReferenceFate::Action::Drop) {
            // Only a dropped image source takes its element with it; any other dropped address
            // just loses its attribute.
            dropElement = image;
            return std::nullopt;
        }
        // Replace writes the replacement in place of the value, for an image source as for any
        // other address.
        return fate.action == ReferenceFate::Action::Replace ? fate.replacement : value;
    }
    }
    return value;
}

void Writer::text(const GumboNode *node, const Open &parent)
{
    const char *text = node->v.text.text;
    // CDATA nodes are written back whole, between their own markers.
    if (node->type == GUMBO_NODE_CDATA) {
        m_out += QByteArray("<![CDATA[") + text + "]]>";
        return;
    }
    // Style text has its addresses decided. In an HTML <style> it is raw and written as is; in an
    // SVG <style>, which is not raw text, it is escaped like any other text.
    if (parent.style) {
        const QString css = withoutStyleAddresses(QString::fromUtf8(text), [this](const QString &address) {
            return decide(HtmlReference::Kind::Style, address).action == ReferenceFate::Action::Drop;
        });
        if (parent.rawText)
            m_out += css.toUtf8();
        else
            appendEscaped(m_out, css.toUtf8().constData(), false);
        return;
    }
    // Raw text is written unescaped, because a reader takes its entities literally and escaping
    // would change it.
    if (parent.rawText)
        m_out += text;
    else
        appendEscaped(m_out, text, false);
}

// A comment is offered to decide as Comment; only Drop matters, and a kept comment is written
// unchanged.
void Writer::comment(const GumboNode *node)
{
    const char *text = node->v.text.text;
    if (decide(HtmlReference::Kind::Comment, QString::fromUtf8(text)).action == ReferenceFate::Action::Drop)
        return;
    m_out += QByteArray("<!--") + text + "-->";
}

// Elements whose end tag a parser supplies by itself, or that have none: they never stay open
// one inside another.
bool closesByItself(QByteArrayView name)
{
    // Names that nestsDeeperThan never pushes, so that they never count as a level of nesting.
    static const QByteArrayView names[] = {
        "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
        "keygen", "link", "meta", "param", "source", "track", "wbr", "p", "li", "dt", "dd", "rb", "rt", "rtc",
        "rp", "optgroup", "option", "colgroup", "caption", "thead", "tbody", "tfoot", "tr", "td", "th", "html",
        "head", "body"};
    for (const QByteArrayView known : names)
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Elements whose content is text up to their own end tag.
bool holdsTextOnly(QByteArrayView name)
{
    static const QByteArrayView names[] = {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                                           "noframes"};
    for (const QByteArrayView known : names)
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Elements at which a parser stops looking for the element an unmatched end tag names.
bool isSpecial(QByteArrayView name)
{
    // An unmatched end tag stops searching upward at any of these, as a parser does, so it closes
    // nothing beneath them.
    static const QByteArrayView names[] = {
        "address", "applet", "article", "aside", "blockquote", "button", "center", "details", "dir", "div", "dl",
        "fieldset", "figcaption", "figure", "footer", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6",
        "header", "hgroup", "listing", "main", "marquee", "menu", "nav", "noscript", "object", "ol", "pre",
        "section", "select", "summary", "table", "template", "ul", "svg", "math", "foreignobject", "desc", "mi",
        "mo", "mn", "ms", "mtext", "annotation-xml"};
    for (const QByteArrayView known : names)
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether the elements of `html` nest deeper than `limit`, counted so as never to fall short of
// what the parser keeps open: a start tag of an element that stays open until its end tag opens
// one, and an end tag closes only what the parser surely closes (the element it names, when no
// element of the kind that stops the parser's search lies above it). Comments, and the text of
// script, style and the like outside SVG and MathML, are skipped as the parser skips them.
bool nestsDeeperThan(QByteArrayView html, int limit)
{
    const qsizetype n = html.size();
    // Returns the index just past the next `end`, or n when there is none.
    const auto skipPast = [&](qsizetype from, QByteArrayView end) {
        const qsizetype at = html.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    // A tag name runs up to '>', '/' or a blank.
    const auto nameAt = [&](qsizetype from) {
        qsizetype end = from;
        while (end < n && html[end] != '>' && html[end] != '/' && !QChar::isSpace(uchar(html[end])))
            ++end;
        return html.sliced(from, end - from);
    };
    // A comment ends at "-->" or "--!>", or at once as "<!-->" or "<!--->".
    const auto commentEnd = [&](qsizetype from) {
        if (html.sliced(from).startsWith(">"))
            return from + 1;
        if (html.sliced(from).startsWith("->"))
            return from + 2;
        for (qsizetype at = html.indexOf("--", from); at >= 0; at = html.indexOf("--", at + 1)) {
            if (html.sliced(at + 2).startsWith(">"))
                return at + 3;
            if (html.sliced(at + 2).startsWith("!>"))
                return at + 4;
        }
        return n;
    };
    // Where the text of a `name` element ends: past its end tag, in any letter case.
    const auto textEnd = [&](qsizetype from, QByteArrayView name) {
        // Matches the start of "</name" in any letter case, so "</STYLE>" ends a style text.
        for (qsizetype at = html.indexOf("</", from); at >= 0; at = html.indexOf("</", at + 2)) {
            if (n - at - 2 >= name.size() && html.sliced(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0)
                return skipPast(at, ">");
        }
        return n;
    };
    // The names of the elements counted as open, in order; the function returns as soon as the
    // stack passes limit.
    std::vector<QByteArrayView> open; // never more than limit + 1
    int foreign = 0;                  // open <svg> and <math>
    qsizetype i = 0;
    // A '<' that is the last byte opens nothing and ends the scan.
    while ((i = html.indexOf('<', i)) >= 0 && i + 1 < n) {
        const char next = html[i + 1];
        if (next == '!') {
            // Any "<!" other than a comment, such as a doctype, is skipped to its next '>'.
            i = html.sliced(i).startsWith("<!--") ? commentEnd(i + 4) : skipPast(i, ">");
            continue;
        }
        // An end tag closes the nearest open element it names and everything above it, unless a
        // special element lies between. With [div, span, b] open, "</span>" leaves [div]; with
        // [div, b] open, "</span>" stops at div and closes nothing.
        if (next == '/' && i + 2 < n && isAsciiLetter(html[i + 2])) {
            const QByteArrayView name = nameAt(i + 2);
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                if (it->compare(name, Qt::CaseInsensitive) == 0) {
                    open.erase(std::next(it).base(), open.end());
                    break;
                }
                if (isSpecial(*it))
                    break;
            }
            if (name.compare("svg", Qt::CaseInsensitive) == 0 || name.compare("math", Qt::CaseInsensitive) == 0)
                foreign = std::max(0, foreign - 1);
            i = skipPast(i, ">");
            continue;
        }
        // A '<' not followed by a letter, as in "a < b", is text.
        if (!isAsciiLetter(next)) {
            ++i;
            continue;
        }
        const QByteArrayView name = nameAt(i + 1);
        // The tag ends at the first ">" outside an attribute's quoted value.
        qsizetype end = i + 1 + name.size();
        bool afterEquals = false;
        for (; end < n && html[end] != '>'; ++end) {
            const char c = html[end];
            // A quote opens a value only after '=', with blanks in between allowed, so <a
            // title="x>y"> ends at its last '>' and not at the one inside the quotes.
            if (afterEquals && (c == '"' || c == '\'')) {
                const qsizetype close = html.indexOf(c, end + 1);
                // An unclosed quote runs to the end of the text; n - 1 makes the loop's ++end land
                // on n.
                end = close < 0 ? n - 1 : close;
                afterEquals = false;
            } else if (c == '=') {
                afterEquals = true;
            } else if (!QChar::isSpace(uchar(c))) {
                afterEquals = false;
            }
        }
        // After <plaintext> all the rest is text, so nothing deeper can open, and every depth
        // reached so far stayed within limit.
        if (name.compare("plaintext", Qt::CaseInsensitive) == 0)
            return false;
        // Inside SVG or MathML, script, style and the like are ordinary elements whose content is
        // markup.
        if (foreign == 0 && holdsTextOnly(name)) {
            i = textEnd(end, name);
            continue;
        }
        const bool selfClosing = end < n && html[end - 1] == '/';
        if (!selfClosing && !closesByItself(name)) {
            open.push_back(name);
            // Returns at limit + 1 open elements, which bounds the vector.
            if (int(open.size()) > limit)
                return true;
            if (name.compare("svg", Qt::CaseInsensitive) == 0 || name.compare("math", Qt::CaseInsensitive) == 0)
                ++foreign;
        }
        i = end;
    }
    return false;
}

QByteArray parsedAndWritten(const QString &html, const HtmlReferences::Decide &decide)
{
    const QByteArray source = html.toUtf8();
    // The depth check reads only the raw bytes, so a text that is too deep is refused before the
    // parser sees it.
    if (nestsDeeperThan(source, HtmlReferences::kMaxNesting))
        throw MailError(QStringLiteral("No se pudo enviar el correo: su texto HTML tiene más de %1 elementos unos "
                                       "dentro de otros, más de lo que un programa de correo muestra. No se envió nada.")
                            .arg(HtmlReferences::kMaxNesting));
    // The parsed tree lives in memory's blocks, so memory must stay alive until write() has
    // finished; it is destroyed only after the result is built.
    ParserMemory memory;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParserMemory::allocate;
    options.deallocator = &ParserMemory::deallocate;
    options.userdata = &memory;
    options.max_errors = 0; // nothing here reads them
    // The tree's original_tag pieces point into source, which tagName reads during write(), so
    // source must stay alive until then too.
    const GumboOutput *output = gumbo_parse_with_options(&options, source.constData(), size_t(source.size()));
    return Writer(decide).write(output->document);
}

} // namespace

QString HtmlReferences::rewrite(const QString &html, const Decide &decide)
{
    // The written bytes are UTF-8 and are turned back into a QString; MailError from the depth
    // check passes through to the caller.
    return QString::fromUtf8(parsedAndWritten(html, decide));
}

QStringList HtmlReferences::imageSources(const QString &html)
{
    QStringList sources;
    // Runs the same walk with a Decide that keeps every reference and records each image source in
    // the order decide is asked; the written text is discarded.
    parsedAndWritten(html, [&sources](const HtmlReference &reference) {
        if (reference.kind == HtmlReference::Kind::ImageSource)
            sources.append(reference.value);
        return ReferenceFate::keep();
    });
    return sources;
}

} // namespace tarvelo::mail
