#include "port_tips.h"

#include "combo_box.h"
#include "link_text.h"

#include <QChar>

namespace winlib {

// A port's description as its tooltip shows it. Device names come from the
// environment, from links and from the adapters themselves, and may hold
// anything: a control character, a character that turns the text right to
// left or hides itself, bytes that are not UTF-8. Shown as they are, such
// a name would read cut, reordered or as another name; so each of them is
// shown escaped (\r, \x1B, \u202E), and only a line feed breaks the line.
QString ShownPortTip(const std::string& text)
{
    QString out;
    const auto escapeByte = [&](unsigned char b) { out += QString::asprintf("\\x%02X", b); };
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // One character of UTF-8, strictly: no overlong forms, no
        // surrogates, nothing past U+10FFFF.
        char32_t c = 0;
        size_t len = 0;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            len = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            len = 4;
        }
        bool valid = len > 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            const unsigned char cont = static_cast<unsigned char>(text[i + k]);
            valid = (cont & 0xC0) == 0x80;
            c = (c << 6) | (cont & 0x3F);
        }
        if (valid && len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (valid && len == 4 && (c < 0x10000 || c > 0x10FFFF))
            valid = false;
        if (!valid) {
            escapeByte(b);
            ++i;
            continue;
        }
        i += len;
        if (c == '\n') {
            out += QChar('\n');
            continue;
        }
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\t') {
            out += "\\t";
            continue;
        }
        const QChar::Category kind = QChar::category(c);
        if (c < 0x80 && kind == QChar::Other_Control) {
            escapeByte(static_cast<unsigned char>(c));
            continue;
        }
        if (kind == QChar::Other_Control || kind == QChar::Other_Format || kind == QChar::Separator_Line ||
            kind == QChar::Separator_Paragraph) {
            out += QString::asprintf("\\u%04X", unsigned(c));
            continue;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

void AttachPortTips(TComboBox* list, std::function<std::string(int port)> describe)
{
    // Items show their tooltips only in the dropped-down list, which reads
    // them afresh; nothing is read before.
    list->ItemTip = [describe = std::move(describe)](int item) { return LinkText(ShownPortTip(describe(item + 1))); };
}

void RefreshPortTips(TComboBox* list)
{
    list->RefreshItemTips();
}

}  // namespace winlib
