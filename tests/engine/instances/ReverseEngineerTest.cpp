// Reverse engineering of small definitions over a real SQLite database: each
// statement kind, how rows find their instances and parents, dependencies,
// computed fields, reloads, and the statements run by TYPE.
#include "ReverseTestSupport.h"

#include "platform/Exception.h"

#include <QRegularExpression>

#include <functional>

using namespace Qt::StringLiterals;

using namespace reversetest;

namespace {

// Seed script run by every test: two departments and three employees. Department 2's name holds an
// apostrophe and double quotes, so tests can check that values reach statements and the tree as
// literals. Only Bob has a NOTE; Ann's and Cid's are NULL.
const QString Database = uR"(CREATE TABLE dept (id INTEGER PRIMARY KEY, name TEXT)
--
INSERT INTO dept VALUES (1, 'Sales'), (2, 'O''Brien "Works"')
--
CREATE TABLE emp (id INTEGER PRIMARY KEY, dept_id INTEGER, name TEXT, salary INTEGER, note TEXT)
--
INSERT INTO emp VALUES (10, 1, 'Ann', 120, NULL), (11, 1, 'Bob', 80, 'new'), (12, 2, 'Cid', 200, NULL))"_s;

// The definition around object definitions given as XML.
QString Document(const QString &objects)
{
  // %1 is inserted unescaped, so callers pass XML fragments, including OPTION elements beside the
  // objects.
  return uR"(<DEFINITION RDBMS="Test">%1</DEFINITION>)"_s.arg(objects);
}

// Each test gets a fresh connection to test.db in the scratch directory, seeded with Database, and
// a list that collects every progress hint the reverse engineer reports.
class ReverseEngineerTest : public testing::Test
{
protected:
  void SetUp() override
  {
    connection = Connect(u"Driver=SQLite3;Database=%1/test.db;"_s.arg(testenv::scratchDir()));
    Exec(*connection, Database);
    // The first hook appends each hint, empty ones included, so tests can check both the
    // "Processing ..." hints and the empty entries that follow them. The second hook stays unset.
    SetReverseEngineerHooks({[this](const QString &hint) { hints << hint; }, {}});
  }
  // The hook's lambda captures this, so it is removed before the fixture is destroyed and a later
  // reverse engineering cannot write into a dead list.
  void TearDown() override { SetReverseEngineerHooks({}); }

  // Reads the database with the definition; the tree stays for the test.
  TcData *Read(const QString &objects, const TcValuePairs &parameters = {})
  {
    // Each call replaces the definition and the root, so a test may read several documents in
    // turn. ExpectSlices relies on this.
    definition = Definition(Document(objects), connection.get());
    // The check runs before reading, so a document that already produced messages while loading
    // fails here. Later message checks then see only what reading added.
    EXPECT_TEXT(definition->GetMessagesText(0), QString());
    root = NewRoot(definition.get());
    // The 0 and the parameters go through unchanged. Tests pass {"$ID", ...} here to restrict
    // queries that test [$ID].
    ReverseEngineer(definition.get(), root.get(), 0, parameters);
    return root.get();
  }
  // Paths are dotted object names from the top, such as "DEPT.EMP".
  TcMetaData *Node(const QString &path) const { return definition->FindByPath(path); }
  // The tree as written, without the time of writing.
  QString TreeText() const { return root->GetXML().remove(QRegularExpression(uR"( DATE="[^"]*")"_s)); }

  struct TsSliceCase
  {
    // Shown by SCOPED_TRACE, so a failing expectation names its case.
    const char *label;
    QString attributes; // the sliced query's SLICE and SIZE
    // Expected in full and in order: each logged statement containing the marker, exactly as run.
    QStringList statements;
  };
  // Reads the document each case's attributes make, beside the one read
  // without them: the statements holding marker run as the case says, and
  // the tree is the same, in the same order.
  void ExpectSlices(const std::function<QString(const QString &)> &document, const QString &marker,
                    const QList<TsSliceCase> &cases)
  {
    // Baseline tree, read with no SLICE or SIZE. Every case that runs statements must rebuild it
    // exactly.
    Read(document(QString()));
    const QString whole = TreeText();
    for (const TsSliceCase &test : cases) {
      SCOPED_TRACE(test.label);
      QStringList run;
      // Keeps only log texts containing the marker, so the statements of other objects do not
      // enter the comparison.
      connection->SetOnLog([&](const QString &text, quint8, double) {
        if (text.contains(marker))
          run << text;
        return 0;
      });
      // Cleared so that, after the loop, hints holds only what the last case reported.
      // SlicedPerInstanceQueryRunsPerSliceOfTheInstancesBelowEach checks them.
      hints.clear();
      Read(document(test.attributes));
      // The log lambda holds run by reference, and run is a loop local. Removing the hook before
      // the iteration ends keeps later logging from reaching a destroyed list.
      connection->SetOnLog({});
      EXPECT_TEXT(Messages(), QString());
      EXPECT_TEXT(run, test.statements);
      // A case that runs nothing builds no children for the sliced object, so its tree differs
      // from the baseline. For such cases only the empty statement list is checked.
      if (!test.statements.isEmpty()) {
        EXPECT_TEXT(TreeText(), whole);
      }
    }
  }
  QString Messages() const { return definition->GetMessagesText(0); }
  // Treats the index-th item of the root as a TcData, as the tests expect every item to be.
  TcData *Child(int index) const { return root->ItemAs<TcData>(index); }

  // Members are destroyed in reverse order: root, then definition, then connection. The tree
  // therefore goes before the definition it was read with, and the definition before its
  // connection.
  std::unique_ptr<TcConnection> connection;
  std::unique_ptr<TcMetaData> definition;
  std::unique_ptr<TcData> root;
  QStringList hints;
};

// Departments are identified by ID and employees by NAME. EMP's DEPTID carries MTOK="DEPT.ID", so
// each employee row is placed under the department whose ID equals its DEPTID. When $ID is given,
// each query gains a WHERE clause on it; otherwise it reads every row.
const QString Departments = uR"(
  <OBJECT NAME="DEPT" Description="Department" ID="ID">
    <SQL>'SELECT id AS ID, name AS NAME FROM dept' [[$ID] != '' ? ' WHERE id = ' sqlstr([$ID]) : ''] ' ORDER BY id'</SQL>
    <DISPLAY>[NAME]</DISPLAY>
    <FIELD NAME="ID"/>
    <FIELD NAME="NAME"/>
    <OBJECT NAME="EMP" Description="Employee" ID="NAME">
      <SQL>'SELECT dept_id AS DEPTID, name AS NAME, salary AS SALARY, note AS NOTE FROM emp' [[$ID] != '' ? ' WHERE dept_id = ' sqlstr([$ID]) : ''] ' ORDER BY id'</SQL>
      <FIELD NAME="DEPTID" MTOK="DEPT.ID"/>
      <FIELD NAME="NAME"/>
      <FIELD NAME="SALARY"/>
      <FIELD NAME="NOTE"/>
    </OBJECT>
  </OBJECT>)"_s;

} // namespace

TEST_F(ReverseEngineerTest, RowsBecomeInstancesUnderTheParentTheirMtokFieldNames)
{
  Read(Departments);
  EXPECT_TEXT(Messages(), QString());
  // Ann and Cid have no NOTE line: the NULL column left no value. Department 2's name comes back
  // with both kinds of quote intact.
  EXPECT_TEXT(Dump(root.get()), uR"(
  DEPT
    EMP
      DEPTID=1
      NAME=Ann
      SALARY=120
    EMP
      DEPTID=1
      NAME=Bob
      NOTE=new
      SALARY=80
    ID=1
    NAME=Sales
  DEPT
    EMP
      DEPTID=2
      NAME=Cid
      SALARY=200
    ID=2
    NAME=O'Brien "Works")"_s);
  // Cleared after each object kind.
  EXPECT_TEXT(hints, QStringList({"Processing Department", "Processing Employee", "", "", ""}));
  // Depth-first walk with an explicit stack. It checks every node, the root included, for the
  // database state and the found flag.
  std::vector<TcData *> pending{root.get()};
  while (!pending.empty()) {
    TcData *node = pending.back();
    pending.pop_back();
    EXPECT_EQ(node->GetState(), edsDB);
    EXPECT_TRUE(node->GetFound());
    for (TcBag *item : node->Items())
      pending.push_back(static_cast<TcData *>(item));
  }
}

TEST_F(ReverseEngineerTest, RowWithoutItsParentGoesUnderTheRootWithAMessage)
{
  // Department 99 does not exist, so this row's MTOK value matches no DEPT instance.
  Exec(*connection, u"INSERT INTO emp VALUES (13, 99, 'Orphan', 1, NULL)"_s);
  Read(Departments);
  // The message quotes the EMP query expression as written in the definition. The replace inserts
  // the leading apostrophe before SELECT that the split literal leaves out.
  EXPECT_TEXT(Messages(), u"[Fatal Error] Meta data 'DEPT.EMP', instance data '99' of type 'DEPT.ID' did not "
                          "find a parent.\\nSELECT dept_id AS DEPTID, name AS NAME, salary AS SALARY, note "
                          "AS NOTE FROM emp' [[$ID] != '' ? ' WHERE dept_id = ' sqlstr([$ID]) : ''] ' ORDER "
                          "BY id'\\n"_s.replace(u"\\nSELECT"_s, u"\\n'SELECT"_s));
  // Two departments plus the orphan, which is placed last under the root.
  ASSERT_EQ(root->GetCount(), 3);
  EXPECT_TEXT(Dump(Child(2)), u"EMP\n  DEPTID=99\n  NAME=Orphan\n  SALARY=1"_s);
  EXPECT_EQ(Child(0)->GetCount(), 4); // ID, NAME, Ann, Bob
}

// Column 0 is aliased dept_id with value 1; column 1 (X) holds Cid's real dept_id, 2. MAP POS="1"
// maps column 1 to DEPTID. The parent therefore comes from column 1 and is department 2
// (Child(1)), while the field shows DEPTID=1 from the aliased column.
TEST_F(ReverseEngineerTest, ParentColumnMappedByPositionComesBeforeOneNamedByAlias)
{
  Read(uR"(
  <OBJECT NAME="DEPT" Description="Department">
    <SQL>'SELECT id AS ID FROM dept ORDER BY id'</SQL>
    <FIELD NAME="ID"/>
    <OBJECT NAME="EMP" Description="Employee">
      <SQL>'SELECT 1 AS dept_id, dept_id AS X, name AS NAME FROM emp WHERE name = ''Cid'''<MAP POS="1">DEPTID</MAP></SQL>
      <FIELD NAME="DEPTID" ALIAS="dept_id" MTOK="DEPT.ID"/>
      <FIELD NAME="NAME"/>
    </OBJECT>
  </OBJECT>)"_s);
  EXPECT_TEXT(Messages(), QString());
  // Cid's department, by the mapped column; the field keeps the first
  // column's value.
  EXPECT_TEXT(Dump(Child(1)), u"DEPT\n  EMP\n    DEPTID=1\n    NAME=Cid\n  ID=2"_s);
}

// An object with two SQL elements gets one numbered hint per query, from (0). Each query yields
// one row, so two instances result.
TEST_F(ReverseEngineerTest, HintsNumberTheQueriesOfAnObjectWithSeveral)
{
  Read(uR"(<OBJECT NAME="DEPT" Description="Department">
    <SQL>'SELECT name AS NAME FROM dept WHERE id = 1'</SQL>
    <SQL>'SELECT name AS NAME FROM dept WHERE id = 2'</SQL>
    <FIELD NAME="NAME"/></OBJECT>)"_s);
  EXPECT_TEXT(hints, QStringList({"Processing Department (0)", "Processing Department (1)", "", ""}));
  EXPECT_EQ(root->GetCount(), 2);
}

// PARAMETER="DEPT" runs the EMP query once for each DEPT instance, with [NAME] taken from that
// department. Sales yields Ann and Bob; department 2 yields Cid through its quoted name.
TEST_F(ReverseEngineerTest, PerInstanceQueryRunsForEveryInstanceWithItsFields)
{
  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID, name AS NAME FROM dept ORDER BY id'</SQL>
      <FIELD NAME="ID"/><FIELD NAME="NAME"/>
      <OBJECT NAME="EMP" Description="Employee">
        <SQL PARAMETER="DEPT">'SELECT e.name AS NAME FROM emp e JOIN dept d ON d.id = e.dept_id WHERE d.name = ' sqlstr([NAME]) ' ORDER BY e.id'</SQL>
        <FIELD NAME="NAME"/>
      </OBJECT>
    </OBJECT>)"_s);
  EXPECT_TEXT(Messages(), QString());
  // The name with an apostrophe and double quotes reached the query as a literal.
  EXPECT_TEXT(Dump(Child(1)), u"DEPT\n  EMP\n    NAME=Cid\n  ID=2\n  NAME=O'Brien \"Works\""_s);
  // ID, NAME, Ann and Bob.
  EXPECT_EQ(Child(0)->GetCount(), 4);
}

// A sliced statement runs once per slice of the instances it names, with
// their values as one literal, and builds the tree the statement run once
// over all of them builds.
TEST_F(ReverseEngineerTest, SlicedQueryRunsOncePerSliceOfTheInstances)
{
  // Department 3 has no employees, so it yields a slice that returns no rows.
  Exec(*connection, u"INSERT INTO dept VALUES (3, 'Empty')"_s);
  // %1 receives SLICE and SIZE. With $SLICE empty the WHERE clause disappears. Otherwise instr
  // tests comma-wrapped membership. For slice "1,2", dept_id 2 gives ',2,' inside ',1,2,' and is
  // kept; a dept_id of 12 would give ',12,' and not match.
  const QString employees = uR"(
      <OBJECT NAME="EMP" Description="Employee">
        <SQL%1>'SELECT dept_id AS DEPTID, name AS NAME FROM emp' [[$SLICE] != '' ? ' WHERE instr('','' || ' sqlstr([$SLICE]) ' || '','', '','' || dept_id || '','') &gt; 0' : ''] ' ORDER BY id'</SQL>
        <FIELD NAME="DEPTID" MTOK="DEPT.ID"/><FIELD NAME="NAME"/>
      </OBJECT>)"_s;
  const auto document = [&](const QString &attributes) {
    return uR"(<OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID FROM dept ORDER BY id'</SQL>
      <FIELD NAME="ID"/>%1</OBJECT>)"_s.arg(employees.arg(attributes));
  };
  Read(document(QString()));
  ASSERT_TRUE(Dump(root.get()).contains(u"NAME=Cid"_s));

  // The expected text as logged: sqlstr made the slice a quoted literal, and the &gt; of the XML
  // became >.
  const auto statement = [](const QString &slice) {
    return u"SELECT dept_id AS DEPTID, name AS NAME FROM emp WHERE instr(',' || '%1' || ',', ',' || dept_id "
           u"|| "
           "',') > 0 ORDER BY id"_s.arg(slice);
  };
  ExpectSlices(
      document, u"FROM emp"_s,
      {
          {"one a slice",
           u" SLICE=\"DEPT.ID\" SIZE=\"1\""_s,
           {statement(u"1"_s), statement(u"2"_s), statement(u"3"_s)}},
          {"two a slice", u" SLICE=\"DEPT.ID\" SIZE=\"2\""_s, {statement(u"1,2"_s), statement(u"3"_s)}},
          {"no size: one slice", u" SLICE=\"DEPT.ID\""_s, {statement(u"1,2,3"_s)}},
          {"a field no instance has: nothing runs", u" SLICE=\"DEPT.NAME\" SIZE=\"2\""_s, {}},
      });
}

// With a PARAMETER, a sliced statement runs for every instance of that
// object, in its context, once per slice of the instances below it, and
// builds the tree the per-instance statement builds.
TEST_F(ReverseEngineerTest, SlicedPerInstanceQueryRunsPerSliceOfTheInstancesBelowEach)
{
  // Dan joins department 1, which then holds employees 10, 11 and 13, so a slice size of 2 leaves
  // a remainder.
  Exec(*connection, u"INSERT INTO emp VALUES (13, 1, 'Dan', 90, NULL)"_s);
  // PAY runs per DEPT instance, where [ID] is the department's ID, and slices over the EMP IDs
  // below that department. Department 1 gives "10,11" then "13"; department 2 gives "12".
  const auto document = [](const QString &attributes) {
    return uR"(<OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID FROM dept ORDER BY id'</SQL>
      <FIELD NAME="ID"/>
      <OBJECT NAME="EMP" Description="Employee">
        <SQL>'SELECT id AS ID, dept_id AS DEPTID FROM emp ORDER BY id'</SQL>
        <FIELD NAME="ID"/><FIELD NAME="DEPTID" MTOK="DEPT.ID"/>
        <OBJECT NAME="PAY" Description="Pay">
          <SQL PARAMETER="DEPT"%1>'SELECT id AS EMPID, salary AS SALARY FROM emp WHERE dept_id = ' [ID] [[$SLICE] != '' ? ' AND instr('','' || ' sqlstr([$SLICE]) ' || '','', '','' || id || '','') &gt; 0' : ''] ' ORDER BY id'</SQL>
          <FIELD NAME="EMPID" MTOK="EMP.ID"/><FIELD NAME="SALARY"/>
        </OBJECT>
      </OBJECT>
    </OBJECT>)"_s.arg(attributes);
  };
  const auto statement = [](int dept, const QString &slice) {
    return u"SELECT id AS EMPID, salary AS SALARY FROM emp WHERE dept_id = %1"
           u" AND instr(',' || '%2' || ',', ',' || id || ',') > 0 ORDER BY id"_s.arg(QString::number(dept),
                                                                                     slice);
  };
  Read(document(QString()));
  // Dan's salary shows that the unsliced per-instance statement already reaches the new row.
  ASSERT_TRUE(TreeText().contains(u"<SALARY>90</SALARY>"_s));

  ExpectSlices(document, u"salary AS"_s,
               {
                   {"two a slice",
                    u" SLICE=\"EMP.ID\" SIZE=\"2\""_s,
                    {statement(1, u"10,11"_s), statement(1, u"13"_s), statement(2, u"12"_s)}},
                   {"no size: one slice each",
                    u" SLICE=\"EMP.ID\""_s,
                    {statement(1, u"10,11,13"_s), statement(2, u"12"_s)}},
               });
  // hints holds what the last case reported, which includes PAY's own hint.
  EXPECT_TRUE(hints.contains(u"Processing Pay"_s));
}

// With MODE="UNDIRECTION" each row of the query is itself a statement. Every generated statement
// is run and its rows become instances. For Ann the generated statement selects id 10 * 2 = 20
// where name LIKE '%nn%' AND id = 10, so it returns only her own row.
TEST_F(ReverseEngineerTest, GeneratedStatementsRunAsTheDatabaseGaveThem)
{
  // Each generated statement holds what the expression language would read
  // otherwise: an asterisk, quotes of both kinds, a percent sign.
  Read(uR"(
    <OBJECT NAME="EMP" Description="Employee">
      <SQL MODE="UNDIRECTION">'SELECT ''SELECT id * 2 AS DOUBLED, "name" AS NAME FROM emp WHERE name LIKE ''''%'' || substr(name, 2, 2) || ''%'''' AND id = '' || id FROM emp ORDER BY id'</SQL>
      <FIELD NAME="DOUBLED"/><FIELD NAME="NAME"/>
    </OBJECT>
    <OBJECT NAME="SKIPPED" Description="Skipped">
      <SQL MODE="undirection">'SELECT x FROM nowhere'</SQL>
    </OBJECT>)"_s);
  // No messages: the SKIPPED object's statement on a missing table produced no error.
  EXPECT_TEXT(Messages(), QString());
  EXPECT_TEXT(Dump(root.get()),
              u"\n  EMP\n    DOUBLED=20\n    NAME=Ann\n  EMP\n    DOUBLED=22\n    NAME=Bob\n  "
              "EMP\n    DOUBLED=24\n    NAME=Cid"_s);
}

TEST_F(ReverseEngineerTest, SchemaRowsetColumnsMappedByPosition)
{
  // The option turns the match warning off, so the rowset's unmapped columns are not reported. In
  // the ADO tables rowset, positions 2 and 3 are the table name and type.
  Read(uR"(
    <OPTION TYPE="Query field and Object field Match Warning">FALSE</OPTION>
    <OBJECT NAME="TABLE" Description="Table">
      <OPENSCHEMA TYPE="adSchemaTables"><MAP POS="2">NAME</MAP><MAP POS="3">KIND</MAP></OPENSCHEMA>
      <FIELD NAME="NAME"/><FIELD NAME="KIND"/>
    </OBJECT>)"_s);
  EXPECT_TEXT(Messages(), QString());
  EXPECT_TEXT(Dump(root.get()),
              u"\n  TABLE\n    KIND=TABLE\n    NAME=dept\n  TABLE\n    KIND=TABLE\n    NAME=emp"_s);
  EXPECT_EQ(hints.first(), u"Processing OpenSchema for Table"_s);

  // $ID restricts the rowset to one table.
  Read(uR"(
    <OPTION TYPE="Query field and Object field Match Warning">FALSE</OPTION>
    <OBJECT NAME="TABLE" Description="Table">
      <OPENSCHEMA TYPE="adSchemaTables"><MAP POS="2">NAME</MAP></OPENSCHEMA>
      <FIELD NAME="NAME"/>
    </OBJECT>)"_s,
       {{"$ID", "emp"}});
  EXPECT_TEXT(Dump(root.get()), u"\n  TABLE\n    NAME=emp"_s);
}

TEST_F(ReverseEngineerTest, ClauseKeepsTheRowsItAccepts)
{
  // The clause is evaluated per row: Ann (120) and Cid (200) pass, Bob (80) is dropped.
  Read(uR"(
    <OBJECT NAME="EMP" Description="Employee">
      <SQL>'SELECT name AS NAME, salary AS SALARY FROM emp ORDER BY id'<CLAUSE>[[SALARY] > 100]</CLAUSE></SQL>
      <FIELD NAME="NAME"/><FIELD NAME="SALARY"/>
    </OBJECT>)"_s);
  EXPECT_TEXT(Dump(root.get()),
              u"\n  EMP\n    NAME=Ann\n    SALARY=120\n  EMP\n    NAME=Cid\n    SALARY=200"_s);

  // A clause that refuses every row creates nothing and leaves nothing
  // behind: the recordset is released and the row values no longer answer.
  Read(uR"(
    <OBJECT NAME="EMP" Description="Employee">
      <SQL>'SELECT name AS NAME FROM emp'<CLAUSE>[[NAME] = 'nobody']</CLAUSE></SQL>
      <FIELD NAME="NAME"/>
    </OBJECT>)"_s);
  EXPECT_EQ(root->GetCount(), 0);
  // After the read, the query holds no recordset and the definition has no value provider. [NAME]
  // then no longer yields a row's value, so the comparison answers 'no'.
  TcMetaData *query = Node("EMP")->FindChildByType(ekSQL, {});
  EXPECT_FALSE(query->Recordset());
  EXPECT_FALSE(definition->GetValueProvider());
  EXPECT_TEXT(definition->Evaluate(u"[[NAME] = 'nobody' ? 'yes' : 'no']"_s, nullptr, nullptr).text, u"no"_s);
}

TEST_F(ReverseEngineerTest, RowsSharingAKeyBuildOneInstanceWithTheFirstValues)
{
  // Rows in order: ('a', NULL), ('a', 'first'), ('b', 'x'), ('A', 'second'). 'A' merges with 'a',
  // so keys compare without case. LABEL is NULL first, then 'first', and stays 'first'; the later
  // 'second' does not replace it.
  Read(uR"(
    <OBJECT NAME="ITEM" Description="Item">
      <SQL KEY="CODE">'SELECT ''a'' AS CODE, NULL AS LABEL UNION ALL SELECT ''a'', ''first'' UNION ALL SELECT ''b'', ''x'' UNION ALL SELECT ''A'', ''second'''</SQL>
      <FIELD NAME="CODE"/><FIELD NAME="LABEL"/>
    </OBJECT>)"_s);
  EXPECT_TEXT(Messages(), QString());
  EXPECT_TEXT(Dump(root.get()), u"\n  ITEM\n    CODE=a\n    LABEL=first\n  ITEM\n    CODE=b\n    LABEL=x"_s);

  // A key that names no column is reported and rows are not merged.
  Read(uR"(
    <OBJECT NAME="ITEM" Description="Item">
      <SQL KEY="NOPE">'SELECT ''a'' AS CODE UNION ALL SELECT ''a'''</SQL>
      <FIELD NAME="CODE"/>
    </OBJECT>)"_s);
  // With no KEY column found, both 'a' rows become separate instances.
  EXPECT_EQ(root->GetCount(), 2);
  EXPECT_TRUE(Messages().startsWith(
      "[Warning] Object 'ITEM': Key 'NOPE' for SELECT 'a' AS CODE UNION ALL SELECT 'a' does "
      "not match any of the query fields"))
      << Messages().toStdString();
}

TEST_F(ReverseEngineerTest, ColumnsWithoutAFieldAreReported)
{
  // MAP POS="1" sends column TITLE to NAME. EXTRA matches the field EXTRA2 through its ALIAS
  // "extra", though the case differs, so no column is left over.
  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID, name AS TITLE, 1 AS EXTRA FROM dept'<MAP POS="1">NAME</MAP></SQL>
      <FIELD NAME="ID"/><FIELD NAME="NAME"/><FIELD NAME="EXTRA2" ALIAS="extra"/>
    </OBJECT>)"_s);
  EXPECT_TEXT(Messages(), QString());
  EXPECT_TEXT(Dump(Child(0)), u"DEPT\n  EXTRA2=1\n  ID=1\n  NAME=Sales"_s);

  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID, name AS NAME FROM dept'</SQL>
      <FIELD NAME="NAME"/>
    </OBJECT>)"_s);
  // ID has no field in the second document, so it is reported. The query expression follows the
  // message.
  EXPECT_TEXT(Messages(),
              u"[Warning] Object 'DEPT': Query field 'ID' for SELECT id AS ID, name AS NAME FROM dept "
              "does not match to any object field\\n'SELECT id AS ID, name AS NAME FROM dept'\\n"_s);
}

TEST_F(ReverseEngineerTest, ReloadOfOneObjectMeetsItAgainWithTheDatabasesCurrentValues)
{
  Read(Departments);
  // Ann is deleted, Bob's values change and his note becomes NULL, and Dee is added. Cid changes
  // too, but he is in department 2, which this reload must not touch.
  Exec(*connection, uR"(UPDATE dept SET name = 'Sales and Marketing' WHERE id = 1
--
UPDATE emp SET salary = 130, note = NULL WHERE name = 'Bob'
--
DELETE FROM emp WHERE name = 'Ann'
--
INSERT INTO emp VALUES (20, 1, 'Dee', 90, NULL)
--
UPDATE emp SET salary = 999 WHERE name = 'Cid')"_s);
  auto *sales = Child(0);
  TcValuePair id{u"$ID"_s, {}};
  // Fills the pair's value from Sales's identifying field; the definition gives ID="ID".
  sales->GetIDPair(id);
  ASSERT_EQ(id.Value, u"1"_s);
  // Marks Sales and its subtree as not found before the reload. Whatever the reload does not meet
  // again stays unfound and is removed afterwards; here that is Ann.
  sales->SetFound(false);
  // Starts from the DEPT node rather than the whole definition, and $ID=1 restricts both queries
  // to Sales.
  ReverseEngineer(Node("DEPT"), root.get(), 0, {id});
  sales->RemoveUnfound();

  EXPECT_TEXT(Messages(), QString());
  ASSERT_EQ(root->GetCount(), 2);
  // The reload met the existing Sales instance and updated it in place instead of adding a new
  // one.
  EXPECT_EQ(Child(0), sales);
  // Bob has no NOTE now: the NULL read this time cleared the earlier value.
  EXPECT_TEXT(Dump(sales), uR"(DEPT
  EMP
    DEPTID=1
    NAME=Bob
    SALARY=130
  EMP
    DEPTID=1
    NAME=Dee
    SALARY=90
  ID=1
  NAME=Sales and Marketing)"_s);
  // The other department was not read again.
  EXPECT_TRUE(Dump(Child(1)).contains("SALARY=200"));
}

TEST_F(ReverseEngineerTest, RefreshReadsOneObjectKindAgainAndNotifiesTheDisplay)
{
  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID, name AS NAME FROM dept ORDER BY id'</SQL>
      <DISPLAY>[NAME]</DISPLAY>
      <FIELD NAME="ID"/><FIELD NAME="NAME"/>
      <OBJECT NAME="EMP" Description="Employee">
        <SQL>'SELECT dept_id AS DEPTID, name AS NAME FROM emp ORDER BY id'</SQL>
        <DISPLAY>[NAME]</DISPLAY>
        <FIELD NAME="DEPTID" MTOK="DEPT.ID"/><FIELD NAME="NAME"/>
      </OBJECT>
    </OBJECT>)"_s);
  Exec(*connection, u"UPDATE emp SET name = 'Anne' WHERE name = 'Ann'"_s);
  QStringList shown;
  // Collects the display text of each instance the refresh reports, in the order reported.
  root->SetOnDisplay([&](TcData *instance) { shown << instance->GetDisplayText(); });
  // Reads only EMP instances again. Ann's rename shows up as Anne under department 1 while DEPT is
  // left as it was.
  RefreshInstances(Node("DEPT.EMP"), root.get());
  EXPECT_EQ(shown, QStringList({"Anne", "Bob", "Cid"}));
  EXPECT_TEXT(Dump(Child(0)), uR"(DEPT
  EMP
    DEPTID=1
    NAME=Anne
  EMP
    DEPTID=1
    NAME=Bob
  ID=1
  NAME=Sales)"_s);
}

TEST_F(ReverseEngineerTest, DependenciesLinkTheFirstDisplayedObjectUpwards)
{
  // EMP's DEPTID names a department; EMP has no display, so its department
  // in the tree would declare the link, but EMP's owner marks PARENTDEPENDENCY
  // on a display object in between, which passes it on.
  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID, name AS NAME FROM dept ORDER BY id'</SQL>
      <DISPLAY>[NAME]</DISPLAY>
      <FIELD NAME="ID"/><FIELD NAME="NAME"/>
    </OBJECT>
    <OBJECT NAME="TEAM" Description="Team">
      <SQL>'SELECT ''red'' AS NAME'</SQL>
      <DISPLAY>'team ' [NAME]</DISPLAY>
      <FIELD NAME="NAME"/>
      <OBJECT NAME="MEMBER" Description="Member" PARENTDEPENDENCY="TRUE">
        <SQL PARAMETER="TEAM">'SELECT name AS NAME FROM emp ORDER BY id'</SQL>
        <DISPLAY>[NAME]</DISPLAY>
        <FIELD NAME="NAME"/>
        <OBJECT NAME="LINK" Description="Link">
          <SQL PARAMETER="MEMBER">'SELECT dept_id AS DEPTID FROM emp WHERE name = ' sqlstr([NAME])</SQL>
          <FIELD NAME="DEPTID" DEPENDENCY="DEPT.ID"/>
        </OBJECT>
      </OBJECT>
      <OBJECT NAME="BOSS" Description="Boss">
        <SQL PARAMETER="TEAM">'SELECT name AS NAME, 2 AS DEPTID FROM dept WHERE id = 2'</SQL>
        <DISPLAY>'boss ' [NAME]</DISPLAY>
        <FIELD NAME="NAME"/><FIELD NAME="DEPTID" DEPENDENCY="DEPT.ID"/>
      </OBJECT>
    </OBJECT>)"_s);
  EXPECT_TEXT(Messages(), QString());
  EXPECT_TEXT(Links(root.get()), QStringList({"boss O'Brien \"Works\" -> O'Brien \"Works\"",
                                              "team red -> O'Brien \"Works\"", "team red -> Sales"}));
  TcData *team = Child(2);
  // The three members' departments are 1, 1 and 2. Two distinct targets, Sales and department 2,
  // give two declarations.
  EXPECT_EQ(team->DeclaredDependencies().GetCount(), 2); // declared once per target
  EXPECT_TEXT(team->GetDependencyText(), u"Dependent upon Sales and O'Brien \"Works\". "_s);
}

TEST_F(ReverseEngineerTest, DependencyStatementsAreChecked)
{
  // Three columns: reported once for the node, the walk goes on.
  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID FROM dept'</SQL>
      <FIELD NAME="ID" DEPENDENCY="SELECT id, name, 1 FROM dept"/>
    </OBJECT>)"_s);
  // The three-column statement is reported once, even though the DEPT query returns two rows.
  EXPECT_TEXT(Messages(),
              u"[SQL Error] Dependency Query statement for object 'DEPT.ID' failed: The dependency "
              "SQL statement must have 2 columns. Column 1 is the name and value of the object "
              "field, Column 2 is the dependency object name.\\n"_s);
  // Two columns on an object.
  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department" DEPENDENCY="SELECT id, name FROM dept">
      <SQL>'SELECT id AS ID FROM dept'</SQL>
      <FIELD NAME="ID"/>
    </OBJECT>)"_s);
  EXPECT_TEXT(Messages(),
              u"[SQL Error] Dependency Query statement for object 'DEPT' failed: A SQL dependency can "
              "only be attached to an object field.\\n"_s);
  // A statement that fails ends the walk.
  definition = Definition(Document(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID FROM dept'</SQL>
      <FIELD NAME="ID" DEPENDENCY="SELECT id, x FROM nowhere"/>
    </OBJECT>)"_s),
                          connection.get());
  root = NewRoot(definition.get());
  try {
    ReverseEngineer(definition.get(), root.get());
    ADD_FAILURE() << "no exception";
  } catch (const TcException &failure) {
    // The exception names an empty object path, unlike the messages above, and ends with the
    // failing query.
    EXPECT_TRUE(failure.Message().startsWith(
        "Dependency Query statement for object '' failed:\\n Message: '[SELECT id, x "
        "FROM nowhere]"))
        << failure.Message().toStdString();
    EXPECT_TRUE(failure.Message().endsWith("\\nQuery: 'SELECT id, x FROM nowhere'"))
        << failure.Message().toStdString();
  }
  // The DEPT instances created before the dependency statement failed remain under the root.
  EXPECT_EQ(root->GetCount(), 2); // the instances read before stay
}

TEST_F(ReverseEngineerTest, ScriptFieldsAreComputedAndOtherFieldsKept)
{
  // LABEL is computed from the row's NAME and ID. LAST has a second SCRIPT without an expression.
  // The CREATE script is not a field script and adds no field.
  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID, name AS NAME FROM dept WHERE id = 1'</SQL>
      <FIELD NAME="ID"/><FIELD NAME="NAME"/>
      <FIELD NAME="LABEL"><SCRIPT>[NAME] ' #' [ID] '\tx'</SCRIPT></FIELD>
      <FIELD NAME="LAST"><SCRIPT>'first'</SCRIPT><SCRIPT/></FIELD>
      <SCRIPT TYPE="CREATE">'CREATE ' [NAME]</SCRIPT>
    </OBJECT>)"_s);
  // A script without expression leaves the one before; the fields of an
  // object that has scripts of its own keep the values read.
  EXPECT_TEXT(Dump(Child(0)), u"DEPT\n  ID=1\n  LABEL=Sales #1  x\n  LAST=first\n  NAME=Sales"_s);

  Read(uR"(
    <OBJECT NAME="DEPT" Description="Department">
      <SQL>'SELECT id AS ID, name AS NAME FROM dept WHERE id = 1'</SQL>
      <FIELD NAME="ID"/><FIELD NAME="NAME"/>
      <FIELD NAME="LAST"><SCRIPT>'first'</SCRIPT><SCRIPT>[[ID] = 1 ? '' : 'x']</SCRIPT></FIELD>
    </OBJECT>)"_s);
  // Here the second script has an expression, and it yields '' for ID 1. That empty result
  // replaces 'first', so LAST is shown without a value.
  EXPECT_TEXT(Dump(Child(0)), u"DEPT\n  ID=1\n  LAST\n  NAME=Sales"_s);
}

TEST_F(ReverseEngineerTest, StaticObjectsAndObjectKindsWithoutInstances)
{
  // FOLDER has no query: one instance under the root for every pass of its
  // parent. NONE finds nothing, so the failing query of its child never runs.
  Read(uR"(
    <OBJECT NAME="FOLDER" Description="Folder">
      <DISPLAY>'Folder'</DISPLAY>
    </OBJECT>
    <OBJECT NAME="NONE" Description="Nothing">
      <SQL>'SELECT id AS ID FROM dept WHERE 0'</SQL>
      <FIELD NAME="ID"/>
      <OBJECT NAME="CHILD" Description="Child">
        <SQL>'SELECT x FROM nowhere'</SQL>
      </OBJECT>
    </OBJECT>)"_s);
  EXPECT_TEXT(Messages(), QString());
  EXPECT_TEXT(Dump(root.get()), u"\n  FOLDER"_s);
  // A second pass over the same root creates another FOLDER instance instead of meeting the first
  // one again.
  ReverseEngineer(definition.get(), root.get());
  EXPECT_EQ(root->GetCount(), 2);
}

TEST_F(ReverseEngineerTest, FailingStatementsBecomeMessagesAndFailedTemplatesRunNothing)
{
  // A fails plainly; B's ERROR template rewrites its message with [$ERROR]; C's expression fails
  // on the unknown [NOPE], so its statement text is never completed.
  Read(uR"(
    <OBJECT NAME="A" Description="Plain">
      <SQL>'SELECT x FROM nowhere'</SQL>
    </OBJECT>
    <OBJECT NAME="B" Description="Templated">
      <SQL>'SELECT y FROM nowhere'<ERROR>'Cannot read B: ' [$ERROR]</ERROR></SQL>
    </OBJECT>
    <OBJECT NAME="C" Description="Broken">
      <SQL>'DROP TABLE emp' [[NOPE] ? '' : '']</SQL>
    </OBJECT>)"_s);
  const QString messages = Messages();
  // The plain failure reports the statement and the driver's message.
  EXPECT_TRUE(messages.contains("[SQL Error] [SELECT x FROM nowhere] [SQLite]no such table: nowhere (1)"))
      << messages.toStdString();
  EXPECT_TRUE(messages.contains(
      "[SQL Error] Cannot read B: [SELECT y FROM nowhere] [SQLite]no such table: nowhere (1)"))
      << messages.toStdString();
  // The whole expression is quoted as it stands in the definition.
  EXPECT_TRUE(messages.contains("[Fatal Error] Expression ''DROP TABLE emp' [[NOPE] ? '' : '']' failed"))
      << messages.toStdString();
  // The statement gathered before the failure did not run.
  EXPECT_NO_THROW(connection->GetADOConnection()->Execute(u"SELECT count(*) FROM emp"_s));
}

TEST_F(ReverseEngineerTest, StatementsOfATypeRunEachAndReportFailures)
{
  // A runs two PRE-IMPORT statements, the second of which fails. B runs an UNDIRECTION query that
  // generates an insert for each department with id below 3. B's lower-case type never matches.
  definition = Definition(Document(uR"(
    <OBJECT NAME="A">
      <SQL TYPE="PRE-IMPORT">INSERT INTO dept VALUES (7, 'seven')</SQL>
      <SQL TYPE="PRE-IMPORT">INSERT INTO nowhere VALUES (1)</SQL>
      <OBJECT NAME="B">
        <SQL TYPE="PRE-IMPORT" MODE="UNDIRECTION">SELECT 'INSERT INTO dept VALUES (' || (id + 100) || ', ''copy'')' FROM dept WHERE id &lt; 3</SQL>
        <SQL TYPE="pre-import">INSERT INTO dept VALUES (8, 'not run: the TYPE differs in case')</SQL>
      </OBJECT>
    </OBJECT>)"_s),
                          connection.get());
  // No statement has this type. With nothing run and nothing failed, the result is true.
  EXPECT_TRUE(ExecuteSQLOfType(definition.get(), u"POST-IMPORT"_s));
  // False because one statement failed. The statements after it, in B, still ran.
  EXPECT_FALSE(ExecuteSQLOfType(definition.get(), u"PRE-IMPORT"_s));
  AdoRecordsetPtr rows = connection->GetADOConnection()->Execute(u"SELECT group_concat(id) FROM dept"_s);
  // 7 from A's first insert; 101 and 102 from the generated inserts for departments 1 and 2.
  // Department 8 is missing because TYPE compares with case.
  EXPECT_TEXT(rows->Fields().Item(0).Value().toString(), u"1,2,7,101,102"_s);
  // The recordset is closed before the test ends, while the connection is still open.
  rows->Close();
  EXPECT_TRUE(
      Messages().contains("[SQL Error] [INSERT INTO nowhere VALUES (1)] [SQLite]no such table: nowhere (1)"))
      << Messages().toStdString();
}

// Values are kept in the product's own terms: VALUE maps belong to
// translation. An object's ERROR template names, on the Errors page, each
// instance it finds the definition cannot script, and the instance stays.
TEST_F(ReverseEngineerTest, ReadingKeepsValuesAndReportsWhatCannotBeScripted)
{
  // The VALUE map would pair Anne with Ann, but reading stores the database's Ann unchanged. The
  // ERROR template yields text only for rows with a NOTE, which here means only Bob.
  Read(uR"(
  <OBJECT NAME="EMP" Description="Employee">
    <SQL>'SELECT name AS NAME, note AS NOTE FROM emp ORDER BY id'</SQL>
    <FIELD NAME="NAME"><VALUE NAME="Anne" TRANSLATION="Ann"/></FIELD>
    <FIELD NAME="NOTE"/>
    <ERROR>[[NOTE] != '' ? 'Employee ' [NAME] ' has a note the definition cannot script.' : '']</ERROR>
  </OBJECT>)"_s);
  EXPECT_TEXT(Dump(root.get()), uR"(
  EMP
    NAME=Ann
  EMP
    NAME=Bob
    NOTE=new
  EMP
    NAME=Cid)"_s);
  EXPECT_TEXT(Messages(), u"[Warning] Employee Bob has a note the definition cannot script.\\n"_s);
}

// Past the number of objects whose templates are asked on several threads:
// the warnings still come in the objects' order.
TEST_F(ReverseEngineerTest, TheTemplatesOfManyObjectsReportInTheirOrder)
{
  // A recursive CTE yields 3000 rows; NOTE is set only where i % 1000 = 7, that is for E7, E1007
  // and E2007.
  TcData *read = Read(uR"(
  <OBJECT NAME="EMP" Description="Employee">
    <SQL>'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i &lt; 3000) SELECT ''E'' || i AS NAME, CASE WHEN i % 1000 = 7 THEN ''x'' END AS NOTE FROM n ORDER BY i'</SQL>
    <FIELD NAME="NAME"/>
    <FIELD NAME="NOTE"/>
    <ERROR>[[NOTE] != '' ? 'Employee ' [NAME] ' has a note the definition cannot script.' : '']</ERROR>
  </OBJECT>)"_s);
  EXPECT_EQ(read->GetCount(), 3000);
  // One warning per noted row, in row order, however the templates were evaluated.
  EXPECT_TEXT(Messages(), u"[Warning] Employee E7 has a note the definition cannot script.\\n"
                          u"[Warning] Employee E1007 has a note the definition cannot script.\\n"
                          u"[Warning] Employee E2007 has a note the definition cannot script.\\n"_s);
}
