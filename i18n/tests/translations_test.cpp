// The Russian translation as the .ts file in the tree holds it, and as the
// programs carry it: every text translated, with the same places to fill,
// the same spaces and line breaks at its ends (the texts are joined to one
// another), three plural forms, and the built-in translation the same as
// the file.
#include "language.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Message {
    QString Context;
    QString Source;
    QString Type;  // of the translation: "unfinished", "vanished", "obsolete" or ""
    bool Numerus = false;
    QStringList Forms;  // the translation, or its plural forms
};

std::vector<Message> ReadTs(const QString& path)
{
    std::vector<Message> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == u"name") {
            context = xml.readElementText();
        } else if (name == u"message") {
            m = Message{context, {}, {}, xml.attributes().value("numerus") == u"yes", {}};
        } else if (name == u"source") {
            m.Source = xml.readElementText();
        } else if (name == u"translation") {
            m.Type = xml.attributes().value("type").toString();
            if (!m.Numerus)
                m.Forms << xml.readElementText();
            else
                while (xml.readNextStartElement())
                    m.Forms << xml.readElementText();
            out.push_back(m);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

std::set<QString> Places(const QString& text)
{
    std::set<QString> out;
    static const QRegularExpression place("%[1-9n]");
    for (auto it = place.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured());
    return out;
}

QString Edge(const QString& text, bool front)
{
    static const QRegularExpression head("^[ \\n]*"), tail("[ \\n]*$");
    return (front ? head : tail).match(text).captured();
}

std::string Name(const Message& m)
{
    return (m.Context + " / " + m.Source).toStdString();
}

const std::vector<Message>& Messages()
{
    static const std::vector<Message> all = ReadTs(VELMAR_TS_FILE);
    return all;
}

TEST(RussianTranslation, EveryTextIsTranslatedWithItsPlacesAndEnds)
{
    ASSERT_FALSE(Messages().empty()) << VELMAR_TS_FILE;
    for (const Message& m : Messages()) {
        EXPECT_TRUE(m.Type.isEmpty()) << m.Type.toStdString() << ": " << Name(m);
        // Russian has three plural forms: 1 строка, 2 строки, 5 строк.
        EXPECT_EQ(m.Forms.size(), m.Numerus ? 3 : 1) << Name(m);
        for (const QString& t : m.Forms) {
            EXPECT_FALSE(t.trimmed().isEmpty()) << Name(m);
            EXPECT_EQ(Places(t), Places(m.Source)) << Name(m) << " -> " << t.toStdString();
            // A piece that follows another may lean on it with a comma
            // where the English has a space (" and dropped 3" -> ", ...").
            const bool leans = Edge(m.Source, true) == " " && QString(",;:").contains(t.front());
            if (!leans) {
                EXPECT_EQ(Edge(t, true), Edge(m.Source, true)) << Name(m) << " -> " << t.toStdString();
            }
            EXPECT_EQ(Edge(t, false), Edge(m.Source, false)) << Name(m) << " -> " << t.toStdString();
        }
    }
}

TEST(RussianTranslation, TheProgramsCarryTheFileAsItIs)
{
    ASSERT_TRUE(winlib::UseLanguage(winlib::Language::Russian));
    for (const Message& m : Messages()) {
        const QByteArray context = m.Context.toUtf8(), source = m.Source.toUtf8();
        if (!m.Numerus) {
            EXPECT_EQ(QCoreApplication::translate(context, source), m.Forms.value(0)) << Name(m);
            continue;
        }
        // The forms for 1, 2 and 5 (and 21, 22, 25 the same way).
        const int counts[3][2] = {{1, 21}, {2, 22}, {5, 25}};
        for (int f = 0; f < 3; ++f)
            for (int n : counts[f])
                EXPECT_EQ(QCoreApplication::translate(context, source, nullptr, n),
                          QString(m.Forms.value(f)).replace("%n", QString::number(n)))
                    << Name(m) << " n=" << n;
    }
    winlib::UseLanguage(winlib::Language::English);
}

}  // namespace
