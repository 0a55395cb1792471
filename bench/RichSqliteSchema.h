#pragma once
// An SQLite schema shaped like a real application's, spread over the main
// database and two attached ones (one named with a quote, a blank and a
// non-ASCII letter): every table has a column CHECK and a table CHECK, named
// PRIMARY KEY, UNIQUE, FOREIGN KEY and CHECK constraints, quoted names with
// odd characters, comments inside its text, string literals holding
// parentheses, commas and keywords, generated columns, and a text over many
// lines; some are WITHOUT ROWID or STRICT. Each table has a partial index,
// every third an expression index, every tenth a view. What the catalogue
// statements that read a table's text must get through, at any number of
// tables.
#include <QString>
#include <QStringList>

namespace richsqlite {

using namespace Qt::StringLiterals;

// Schema names; the first is the main database, the others are attached
// under these names.
inline const QStringList SchemaNames{u"main"_s, u"sales"_s, QString::fromUtf8("odd \"q\" é")};

inline QString Quoted(QString name)
{
  return u'"' + name.replace(u'"', u"\"\""_s) + u'"';
}

inline QString Table(int index)
{
  return QString::fromUtf8("item \"%1\" (é)").arg(index, 5, 10, QLatin1Char('0'));
}

// The statements of tables 1 to tables; table i lives in schema i % 3 and
// refers to table i - 3, of the same schema (the first three to themselves).
inline QStringList Statements(int tables)
{
  QStringList s;
  for (int i = 1; i <= tables; ++i) {
    const QString schema = Quoted(SchemaNames[i % SchemaNames.size()]);
    const QString name = Quoted(Table(i));
    const QString parent = Quoted(Table(i > 3 ? i - 3 : i));
    const bool withoutRowid = i % 4 == 0;
    const bool strict = i % 7 == 0;
    QString options;
    if (withoutRowid)
      options = strict ? u" WITHOUT ROWID, STRICT"_s : u" WITHOUT ROWID"_s;
    else if (strict)
      options = u" STRICT"_s;
    const QString key = withoutRowid ? u"\tid INTEGER NOT NULL,\n"_s
                                     : u"\tid INTEGER CONSTRAINT \"pk, item %1\" PRIMARY KEY,\n"_s.arg(i);
    const QString tableKey =
        withoutRowid ? u",\n\tCONSTRAINT [pk (%1)] PRIMARY KEY (id, \"code, (a)\")"_s.arg(i) : QString();
    s << u"CREATE TABLE %1.%2 ( -- item %3: a comment (with a parenthesis, CHECK\n"
         "%4"
         "\t\"code, (a)\" TEXT NOT NULL CONSTRAINT [uq code %3] UNIQUE COLLATE NOCASE\n"
         "\t\tCONSTRAINT `ck code` CHECK (\"code, (a)\" <> 'CHECK (x), CONSTRAINT y'),\n"
         "\tparent_id INTEGER CONSTRAINT \"fk parent\" REFERENCES %5 (id) ON DELETE SET NULL DEFERRABLE "
         "INITIALLY DEFERRED,\n"
         "\t/* amount in cents, (never negative); CHECK (amount) */\n"
         "\tamount INTEGER DEFAULT (0) CHECK (amount >= 0),\n"
         "\tnote TEXT DEFAULT 'none, (really) -- no' COLLATE RTRIM,\n"
         "\ttotal INTEGER GENERATED ALWAYS AS (amount * 2) STORED,\n"
         "\tlabel TEXT AS (upper(\"code, (a)\") || ' /* not a comment */') VIRTUAL,\n"
         "\tkind TEXT CHECK (kind IN ('a', 'b(c)', 'CONSTRAINT')),\n"
         "\tCONSTRAINT \"ck \"\"amount\"\", (total)\"\n"
         "\t\tCHECK (amount < 1000000 OR note = 'big, ''very'' (yes)'),\n"
         "\tCONSTRAINT uq_kind UNIQUE (kind, amount)%6,\n"
         "\tCONSTRAINT fk_kind FOREIGN KEY (kind, amount) REFERENCES %5 (kind, amount) MATCH FULL\n"
         ")%7"_s.arg(schema, name)
             .arg(i)
             .arg(key, parent, tableKey, options)
      << u"CREATE INDEX %1.%2 ON %3 (parent_id) WHERE amount > 0 AND note <> 'x (WHERE), y'"_s.arg(
             schema, Quoted(u"ix %1 parent"_s.arg(i)), name);
    if (i % 3 == 0)
      s << u"CREATE INDEX %1.%2 ON %3 (lower(\"code, (a)\"), amount DESC, kind COLLATE NOCASE)"_s.arg(
          schema, Quoted(u"ix %1 code"_s.arg(i)), name);
    if (i % 10 == 0)
      s << u"CREATE VIEW %1.%2 AS\nSELECT id, \"code, (a)\" AS code -- the code\n\tFROM %3 WHERE note <> 'a, "
           "(b)'"_s.arg(schema, Quoted(u"v %1"_s.arg(i)), name);
  }
  return s;
}

} // namespace richsqlite
