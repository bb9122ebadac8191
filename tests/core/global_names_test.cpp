// One program, so one meaning per type name. Two classes of one name in
// different libraries link without a word and break whichever inline code
// the linker keeps; two headers giving one name two meanings cannot meet in a
// unit. The sources are read as text: comments, strings and preprocessor
// lines dropped, braces followed to know which names sit at namespace scope.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace {

// Whether the quote at `i` stands inside a number (1'000) rather than
// opening a character literal (u'x', 'x').
bool in_number(const QString& s, qsizetype i)
{
    // Walks back over letters, digits, underscores and earlier quotes to the start of the token.
    // For 1'000 that is the 1, so the quote belongs to a number; for u'x' it is the u, so the
    // quote opens a literal.
    qsizetype j = i;
    while (j > 0 && (s[j - 1].isLetterOrNumber() || s[j - 1] == u'_' || s[j - 1] == u'\''))
        --j;
    // With nothing word-like before the quote, j never moves and the answer is false, as for a
    // plain 'x'.
    return j < i && s[j].isDigit();
}

// One pass over the text in which every branch must move i forward. Literals shrink to an empty
// pair of quotes, so a brace or semicolon inside one can't upset the brace count in type_names_in.
QString without_comments_and_literals(const QString& s)
{
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    // True while only white space has been copied since the last newline; a # met later in a line
    // is ordinary text.
    bool line_start = true;
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*') {
            const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
            // The space keeps the words on either side from merging into one token.
            out += u' ';
        } else if (c == u'R' && next == u'"' && (i == 0 || !(s[i - 1].isLetterOrNumber() || s[i - 1] == u'_'))) {
            // The closing mark is built from the delimiter: R"x( ends only at )x", so quotes and
            // plain parentheses inside the raw string don't end it. The test on the character
            // before R keeps a name that merely ends in R out of this branch.
            const qsizetype open = s.indexOf(u'(', i);
            const QString close = u')' + s.mid(i + 2, open - i - 2) + u'"';
            const qsizetype e = s.indexOf(close, open);
            i = e < 0 ? n : e + close.size();
            out += QLatin1String("\"\"");
        } else if (c == u'\'' && in_number(s, i)) {
            out += c; // a digit separator, 1'000
            ++i;
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            // A backslash takes the character after it along, so an escaped quote doesn't end the
            // literal.
            while (j < n && s[j] != c)
                j += s[j] == u'\\' ? 2 : 1;
            i = j + 1;
            out += QLatin1String("\"\"");
        } else if (c == u'#' && line_start) {
            // A newline after a backslash continues the directive, so a macro body over several
            // lines goes as a whole. The newline that ends it is left for the next round to copy.
            while (i < n && !(s[i] == u'\n' && s[i - 1] != u'\\'))
                ++i;
        } else {
            if (c == u'\n')
                line_start = true;
            else if (!c.isSpace())
                line_start = false;
            out += c;
            ++i;
        }
    }
    return out;
}

// Looking at the first character is enough, because the tokenizer has already cut whole
// identifiers.
bool is_name(const QString& t)
{
    return !t.isEmpty() && (t[0].isLetter() || t[0] == u'_');
}

// A type name at namespace scope, and what it stands for: a definition or
// alias stands for itself (two of them are two meanings), a using-declaration
// for the entity it names.
struct TypeName {
    // Enclosing namespaces included, as in store::Page.
    QString qualified;
    // File and qualified name for a definition or alias, as in a/x.h:Report, so repeats within one
    // file share one meaning. For a using-declaration it is the entity, as in n::Buckets.
    QString meaning;
    QString file;
    bool is_class_definition = false;
};

// Walks the tokens once with a stack of open braces. Every opening brace must push exactly one
// scope, or the closing ones would pop the wrong scope and later names would be qualified wrongly.
QVector<TypeName> type_names_in(const QString& file, const QString& text)
{
    // The order of the alternatives matters: :: has to be tried before the single character, or it
    // would come out as two colons and look like the start of a base list.
    static const QRegularExpression token(QStringLiteral(R"([A-Za-z_]\w*|::|\S)"));
    QStringList t;
    for (auto it = token.globalMatch(without_comments_and_literals(text)); it.hasNext();)
        t << it.next().captured();
    // Past the end this gives an empty string, which equals no token looked for, so looking ahead
    // needs no bounds test.
    const auto at = [&](qsizetype i) { return i < t.size() ? t[i] : QString(); };

    struct Scope {
        bool is_namespace = false;
        QString name; // empty for an anonymous namespace
    };
    QVector<Scope> stack;
    // An empty stack is the global namespace and counts. One unnamed scope anywhere on the stack
    // rules the name out, be it a class, a function body or an anonymous namespace, whose names
    // are local to their unit.
    const auto at_namespace_scope = [&] {
        for (const Scope& s : stack)
            if (!s.is_namespace || s.name.isEmpty())
                return false;
        return true;
    };
    const auto qualify = [&](const QString& name) {
        QStringList parts;
        for (const Scope& s : stack)
            parts << s.name;
        parts << name;
        return parts.join(QLatin1String("::"));
    };

    QVector<TypeName> found;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QString& x = t[i];
        const QString before = i > 0 ? t[i - 1] : QString();
        if (x == QLatin1String("namespace")) {
            qsizetype j = i + 1;
            QStringList name;
            // Only an opening brace pushes a scope; a namespace alias or a using-directive stops
            // at = or ; and pushes none. For n::m one scope holds both names, since one closing
            // brace ends it.
            while (j < t.size() && t[j] != u'{' && t[j] != u';' && t[j] != u'=') {
                if (t[j] != QLatin1String("::"))
                    name << t[j];
                ++j;
            }
            if (at(j) == u'{')
                stack.append({true, name.join(QLatin1String("::"))});
            // The loop's own step then passes the brace, so the general brace handling below
            // doesn't push it again.
            i = j;
            continue;
        }
        const bool global = at_namespace_scope();
        // After enum, the word class belongs to the enum, which is recorded further down; taking
        // it here too would make it a class definition.
        if ((x == QLatin1String("class") || x == QLatin1String("struct") || x == QLatin1String("union"))
            && before != QLatin1String("enum") && before != QLatin1String("friend") && is_name(at(i + 1))) {
            qsizetype j = i + 2;
            if (at(j) == QLatin1String("final"))
                ++j;
            // Only a body or a base list makes a definition. A forward declaration goes on with ;
            // and a use such as class Report* with a star.
            if (at(j) == u'{' || at(j) == u':') {
                while (j < t.size() && t[j] != u'{' && t[j] != u';')
                    ++j;
                if (at(j) == u'{') {
                    if (global)
                        found.append({qualify(t[i + 1]), file + u':' + qualify(t[i + 1]), file, true});
                    // Pushed for nested and local classes too, though they aren't recorded, so
                    // that their closing brace finds its own scope.
                    stack.append(Scope{});
                    i = j;
                    continue;
                }
            }
        }
        // Records the name but leaves i alone; the enum's brace is reached later and pushed like
        // any other.
        if (global && x == QLatin1String("enum")) {
            qsizetype j = i + 1;
            if (at(j) == QLatin1String("class") || at(j) == QLatin1String("struct"))
                ++j;
            if (is_name(at(j)) && (at(j + 1) == u'{' || at(j + 1) == u':'))
                found.append({qualify(t[j]), file + u':' + qualify(t[j]), file, false});
        }
        if (global && x == QLatin1String("using") && (before.isEmpty() || before == u';' || before == u'{' || before == u'}')
            && at(i + 1) != QLatin1String("namespace")) {
            if (is_name(at(i + 1)) && at(i + 2) == u'=') {
                found.append({qualify(t[i + 1]), file + u':' + qualify(t[i + 1]), file, false});
            } else {
                qsizetype j = i + 1;
                QString entity;
                while (j < t.size() && t[j] != u';')
                    entity += t[j++];
                // For using n::Buckets; the last token is the new name and the joined tokens are
                // the entity. A leading :: is cut, so ::bill::Row and bill::Row count as one
                // meaning.
                if (at(j - 2) == QLatin1String("::"))
                    found.append({qualify(t[j - 1]), entity.startsWith(QLatin1String("::")) ? entity.mid(2) : entity, file, false});
            }
        }
        // Function bodies, enums and initializers end up here as unnamed scopes, which hide
        // whatever is declared inside them.
        if (x == u'{')
            stack.append(Scope{});
        else if (x == u'}' && !stack.isEmpty())
            stack.removeLast();
    }
    return found;
}

// Name -> the files and meanings that clash over it. Class definitions count
// in every file (the linker sees them all); other names only in headers, the
// one place where two files' names meet.
QMap<QString, QStringList> clashes(const QMap<QString, QString>& files)
{
    QMap<QString, QSet<QString>> meanings;
    QMap<QString, QStringList> where;
    for (auto f = files.cbegin(); f != files.cend(); ++f) {
        const bool header = f.key().endsWith(QLatin1String(".h"));
        for (const TypeName& n : type_names_in(f.key(), f.value())) {
            // An alias or enum in a source file is seen by that unit alone, so it can't clash.
            if (!header && !n.is_class_definition)
                continue;
            // The set folds equal meanings together, while the list beside it names a file for
            // every occurrence, for the failure message.
            meanings[n.qualified].insert(n.meaning);
            where[n.qualified] << n.file;
        }
    }
    QMap<QString, QStringList> out;
    for (auto m = meanings.cbegin(); m != meanings.cend(); ++m)
        if (m.value().size() > 1)
            out.insert(m.key(), where[m.key()]);
    return out;
}

} // namespace

TEST(GlobalNamesTest, FindsClashesAndOnlyClashes)
{
    const struct {
        const char* what;
        // The path matters as well as the text: the ending .h decides whether aliases and enums
        // count.
        QMap<QString, QString> files;
        QStringList clashing;
    } cases[] = {
        {"two classes of one name in two libraries",
         {{"a/x.h", "struct Report { int a; };"}, {"b/y.h", "class Report final : public Base<int> { int b; };"}},
         {"Report"}},
        {"a class in a source file clashes with one in a header",
         {{"a/x.h", "struct Row { int a; };"}, {"b/y.cpp", "#include <x>\nstruct Row {\n double d; };"}},
         {"Row"}},
        {"an alias and a using-declaration give one name two meanings",
         {{"a/x.h", "using Buckets = QList<int>;"}, {"b/y.h", "namespace n { struct Buckets {}; }\nusing n::Buckets;"}},
         {"Buckets"}},
        {"namespaces, anonymous namespaces and nested classes keep names apart",
         {{"a/x.h", "namespace store { struct Page { int a; }; }\nstruct Outer { struct Page { }; };"},
          {"b/y.cpp", "namespace { struct Page { }; }\nstruct Other { struct Page {}; };"},
          {"c/z.h", "namespace n::m { struct Page; }\nstruct Page2 {};"}},
         {}},
        {"declarations, comments, strings and macros are not definitions",
         {{"a/x.h", "struct Report;\nfriend class Report;\nenum class Report2 : int;\n// struct Report { };\nint n = 1'000; char q = '{';"},
          {"b/y.h", "const char* s = \"struct Report { }\";\n#define M struct Report { }\nclass Report* f();"},
          {"c/z.h", "const char* r = R\"x(struct Report { })x\";\nstruct Report { };"}},
         {}},
        {"the same entity brought in twice is one meaning; source-file aliases stay local",
         {{"a/x.h", "using bill::Row;"}, {"b/y.h", "using ::bill::Row;"}, {"c/z.cpp", "using Row = int;"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // QMap returns its keys sorted, so expected names must be listed in ascending order.
        EXPECT_EQ(clashes(c.files).keys(), c.clashing);
    }
}

TEST(GlobalNamesTest, EveryTypeNameOfTheProgramHasOneMeaning)
{
    QMap<QString, QString> files;
    const QDir root(QStringLiteral(ACCT_SOURCE_DIR));
    for (const QString& dir : {QStringLiteral("core"), QStringLiteral("ui"), QStringLiteral("app"), QStringLiteral("tests"),
                               QStringLiteral("bench")}) {
        QDirIterator it(root.filePath(dir), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            // The relative path is unique across directories and keeps the messages short.
            files.insert(root.relativeFilePath(f.fileName()), QString::fromUtf8(f.readAll()));
        }
    }
    // The launcher lies outside the directories listed above, so it is added by hand.
    QFile launcher(root.filePath(QStringLiteral("main.cpp")));
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
    files.insert(QStringLiteral("main.cpp"), QString::fromUtf8(launcher.readAll()));
    // A missing directory yields no files and no error; without this floor the test could pass
    // having read almost nothing.
    ASSERT_GT(files.size(), 100);

    const QMap<QString, QStringList> found = clashes(files);
    // ADD_FAILURE doesn't end the test, so one run reports every clash.
    for (auto c = found.cbegin(); c != found.cend(); ++c)
        ADD_FAILURE() << c.key().toStdString() << " has more than one meaning: " << c.value().join(u' ').toStdString();
}
