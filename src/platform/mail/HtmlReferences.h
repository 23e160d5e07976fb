#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tarvelo::mail {

// A place where an HTML text names something that a mail reader would fetch or show.
struct HtmlReference {
    enum class Kind {
        ImageSource, // the src of an image tag
        Attribute,   // another attribute that loads something: one address of a srcset, the src of
                     // <embed>, <video> or <iframe>, the href of <link> or <base>, the data of
                     // <object>, poster, background, and the like
        Style,       // an address or quoted text of a style sheet, in <style> or a style attribute
        Comment,     // the text of a comment (mail programs keep markup of their own in comments)
    };
    Kind kind;
    QString value; // as a reader takes it: character references and CSS escapes decoded
};

// What becomes of one reference.
struct ReferenceFate {
    enum class Action { Keep, Replace, Drop };
    Action action = Action::Keep;
    QString replacement; // the new value, for an image source or an attribute

    static ReferenceFate keep() { return {}; }
    static ReferenceFate drop() { return {Action::Drop, {}}; }
    static ReferenceFate replace(const QString &value) { return {Action::Replace, value}; }
};

// The references of an HTML text, found by an HTML5 parser as a browser reads the text, so that
// no quoting, character reference or stray markup hides one.
//
// The parser's work grows with the square of how deep elements nest; browsers stop nesting at
// about 500 levels. A text that nests more than kMaxNesting elements one inside another is not
// parsed: both operations throw MailError (Spanish) for it.
class HtmlReferences {
public:
    using Decide = std::function<ReferenceFate(const HtmlReference &)>;

    static constexpr int kMaxNesting = 512;

    // The HTML written out again from what the parser read, each reference with its fate, asked
    // for in document order: a dropped image source takes its image tag with it, a dropped
    // attribute goes (a srcset as soon as one of its addresses goes), a dropped style address is
    // emptied, a dropped comment goes. Markup the parser does not take (a repeated attribute, a
    // misplaced tag) is not written. <html>, <head> and <body> are written when the text has
    // them, so that a fragment stays a fragment.
    static QString rewrite(const QString &html, const Decide &decide);

    // The src of every image tag, whatever its quoting, in document order (repeats kept).
    static QStringList imageSources(const QString &html);
};

} // namespace tarvelo::mail
