// PostgreSQL's operators ?, ?| and ?& on jsonb and ? on hstore through the
// SQL runner and through a schema's generated rebuild script: the checks and
// the queries run, a new connection reads the checks back as they were
// written, and the program's own statements with parameters bind their
// values. On a database of its own, connected as the shipped definition
// connects (cursor fetching on).
#include "ReverseTestSupport.h"
#include "support/ShippedConnection.h"

#include "engine/running/Command.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

using namespace reversetest;

namespace {

// The shipped definition's connection string for the database.
QString ShippedString(const QString &plain)
{
  QMap<QString, QString> values;
  for (const QString &key : {u"Server"_s, u"Port"_s, u"Database"_s, u"Uid"_s, u"Pwd"_s})
    values.insert(key, ConnectionStringValue(plain, key));
  return testenv::shippedConnectionString(u"postgresql.xml"_s, values);
}

const QString Checks = uR"(CREATE TABLE public.docs (id integer PRIMARY KEY,
  j jsonb CONSTRAINT has_a CHECK (j ? 'a'),
  k jsonb CONSTRAINT any_xy CHECK (k ?| ARRAY['x', 'y']),
  l jsonb CONSTRAINT all_pq CHECK (l ?& ARRAY['p', 'q']),
  h public.hstore CONSTRAINT has_z CHECK (h ? 'z')))"_s;

// A query with each operator; every column true for the row inserted below.
const QString Query =
    u"SELECT j ? 'a' AS q1, k ?| ARRAY['x', 'y'] AS q2, l ?& ARRAY['p', 'q'] AS q3, h ? 'z' AS q4 FROM public.docs"_s;

const QString Row =
    u"INSERT INTO public.docs VALUES (1, '{\"a\":1}', '{\"y\":2}', '{\"p\":1,\"q\":2}', 'z=>3')"_s;

// The checks of docs as the server gives them back, by name.
QStringList CheckDefinitions(const QString &connectionString)
{
  auto connection = Connect(connectionString);
  AdoRecordsetPtr rs = connection->GetADOConnection()->Execute(
      u"SELECT conname || ': ' || pg_get_constraintdef(oid) FROM pg_constraint "
      "WHERE conrelid = 'public.docs'::regclass AND contype = 'c' ORDER BY conname"_s);
  QStringList lines;
  for (const QVariantList &row : rs->GetRows())
    lines << row[0].toString();
  return lines;
}

const QStringList WrittenChecks = {
    u"all_pq: CHECK ((l ?& ARRAY['p'::text, 'q'::text]))"_s,
    u"any_xy: CHECK ((k ?| ARRAY['x'::text, 'y'::text]))"_s,
    u"has_a: CHECK ((j ? 'a'::text))"_s,
    u"has_z: CHECK ((h ? 'z'::text))"_s,
};

} // namespace

// The console's run of a script and the runner's single statements.
TEST(QuestionOperator, TheRunnerRunsThemAndTheServerKeepsThemAsWritten)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase database;
  const QString shipped = ShippedString(database.ConnectionString());
  auto connection = Connect(shipped);
  TcExecute runner;
  runner.SetConnection(connection.get());
  TcMetaData definition(nullptr);
  ASSERT_TRUE(definition.LoadFromFile(ProgramFolder() + u"postgresql.xml"_s));
  runner.SetSqlSyntax(definition.SqlSyntax());

  TcStringOutput output;
  const bool ran = runner.ExecuteEx(u"CREATE EXTENSION hstore;\n"_s + Checks + u";\n"_s + Row + u";\n"_s +
                                        Query + u";\nSELECT '{\"b\":1}'::jsonb ? 'a' AS q5"_s,
                                    &output, eoReportSuccess);
  EXPECT_TRUE(ran) << output.Text().toStdString();
  const QString text = output.Text();
  EXPECT_FALSE(text.contains(u"rror"_s)) << text.toStdString();
  // Four true columns, then one false.
  static const QRegularExpression trueRow(u"\\ntrue\\s+true\\s+true\\s+true\\s*\\n"_s);
  EXPECT_TRUE(trueRow.match(text).hasMatch()) << text.toStdString();
  static const QRegularExpression falseRow(u"-+\\s*\\nfalse\\s*\\n"_s);
  EXPECT_TRUE(falseRow.match(text).hasMatch()) << text.toStdString();

  // A row the checks refuse is refused, the check named.
  AdoRecordsetPtr refused = runner.OpenQuery(
      u"INSERT INTO public.docs VALUES (2, '{\"b\":1}', '{\"y\":2}', '{\"p\":1,\"q\":2}', 'z=>3')"_s);
  EXPECT_TRUE(runner.GetErrors().contains(u"has_a"_s));

  // The program's own statement with parameters: a named parameter becomes
  // a bound value, beside an operator's mark in quotes.
  TcCommand command;
  command.SetConnection(connection.get());
  command.SetSQL(TcCommand::eckText, u"INSERT INTO public.docs VALUES (:id, CAST(:j AS jsonb), '{\"x\":0}', "
                                     "'{\"p\":0,\"q\":0}', CAST(:h AS public.hstore))"_s);
  command.SetParamAsInteger(u"id"_s, 3);
  command.SetParamAsString(u"j"_s, u"{\"a\":\"it's ?\"}"_s);
  command.SetParamAsString(u"h"_s, u"z=>\"?|\""_s);
  qlonglong affected = 0;
  command.Execute(&affected);
  EXPECT_EQ(affected, 1);
  AdoRecordsetPtr stored =
      runner.OpenQuery(u"SELECT j ->> 'a', h -> 'z' FROM public.docs WHERE id = 3 AND j ? 'a'"_s);
  ASSERT_TRUE(stored && !stored->Eof()) << runner.GetErrors().toStdString();
  EXPECT_EQ(stored->Fields().Item(0).Value().toString(), u"it's ?"_s);
  EXPECT_EQ(stored->Fields().Item(1).Value().toString(), u"?|"_s);
  stored.reset();

  // Statements a query generates, as the runner's ExecuteGenerated runs them.
  EXPECT_TRUE(
      runner.ExecuteGenerated(u"SELECT 'UPDATE public.docs SET j = j || ''{\"g\":1}'' WHERE h ? ''z'''"_s))
      << runner.ErrorText().toStdString();
  EXPECT_EQ(connection->GetADOConnection()
                ->Execute(u"SELECT count(*) FROM public.docs WHERE j ? 'g'"_s)
                ->Fields()
                .Item(0)
                .Value()
                .toInt(),
            2);

  connection.reset();
  EXPECT_EQ(CheckDefinitions(shipped), WrittenChecks);
}

// A schema whose checks and view use the operators, rebuilt from its own
// CREATE script on an empty database.
TEST(QuestionOperator, TheRebuildScriptRunsThemAndTheServerKeepsThemAsWritten)
{
  TABULEX_REQUIRE_POSTGRES();
  PostgresDatabase sourceDatabase;
  Exec(*sourceDatabase.connection, u"CREATE EXTENSION hstore\n--\n"_s + Checks +
                                       u"\n--\nCREATE VIEW public.doc_flags AS "_s + Query + u"\n--\n"_s +
                                       Row);
  Schema source(std::move(sourceDatabase.connection), u"postgresql.xml"_s);
  EXPECT_TEXT(source.Messages(), QString());
  const QString script = Script(source.root.get(), u"CREATE"_s);
  EXPECT_TRUE(script.contains(u"?|"_s)) << script.toStdString();

  PostgresDatabase targetDatabase;
  const QString shipped = ShippedString(targetDatabase.ConnectionString());
  targetDatabase.connection = Connect(shipped);
  EXPECT_TEXT(RunScript(*targetDatabase.connection, script), QStringList()) << script.toStdString();
  Exec(*targetDatabase.connection, Row);
  targetDatabase.connection.reset();

  EXPECT_EQ(CheckDefinitions(shipped), WrittenChecks);
  auto reconnected = Connect(shipped);
  AdoConnection &ado = *reconnected->GetADOConnection();
  EXPECT_EQ(
      ado.Execute(u"SELECT pg_get_viewdef('public.doc_flags'::regclass)"_s)
          ->Fields()
          .Item(0)
          .Value()
          .toString(),
      u" SELECT (docs.j ? 'a'::text) AS q1,\n    (docs.k ?| ARRAY['x'::text, 'y'::text]) AS q2,\n"
      "    (docs.l ?& ARRAY['p'::text, 'q'::text]) AS q3,\n    (docs.h ? 'z'::text) AS q4\n   FROM docs;"_s);
  const QList<QVariantList> flags = ado.Execute(u"SELECT q1, q2, q3, q4 FROM public.doc_flags"_s)->GetRows();
  ASSERT_EQ(flags.size(), 1);
  for (const QVariant &flag : flags[0])
    EXPECT_EQ(flag, QVariant(true));
}
