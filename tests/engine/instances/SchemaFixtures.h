/*
 * Supplies the SQL scripts and expected table contents that definition tests run on SQLite and
 * PostgreSQL. Each script function returns one string of statements, and each rows function pairs
 * with a script and gives, per table, the columns and literal values to insert and then expect
 * back. SqliteAux qualifies every name with aux, so it needs a database that already has a file
 * attached under that name. PostgresDump differs from the other scripts: it ends statements with
 * ";" and inserts its own rows, which PostgresDumpRows describes. All functions are inline, so
 * several test sources can include the header without clashing definitions.
 */
#pragma once
// Schemas the definition tests build on real databases: one per product with
// every construct the shipped definitions read (two schemas, names with
// blanks, quotes and non-ASCII letters), a few rows per table, and a sample
// schema of each product written the way projects write them. Statements are
// separated by a line holding "--" (reversetest::Exec).
#include <QList>
#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace schemafixtures {

// Rows of one table: values are SQL literals both products read alike, except
// {blob:hex}, which each product writes its own way (Rows::Literal).
struct Rows
{
  // Plain schema name, not an SQL identifier: a quote inside it stays single, as in the last
  // PostgresRows entry, so whoever builds SQL from it must quote it.
  QString Schema;
  // Plain table name like Schema: "we\"ird" holds one quote character, while the scripts spell the
  // same table "we""ird".
  QString Table;
  // Unlike Schema and Table, column names are already written as SQL identifiers, quoted with
  // doubled inner quotes where needed ("\"col \"\"q\"\"\""), and are pasted as they are. They may
  // be a subset of the table: generated columns such as doubled and label in SQLite's customer
  // cannot take values and are left out, and columns left to their defaults are omitted too.
  QStringList Columns;
  // One list per row, in the order and count of Columns. Strings are single-quoted with doubled
  // inner quotes ('it''s'), NULL is the keyword, and numbers are bare, including
  // 9223372036854775807, the largest signed 64-bit integer.
  QList<QStringList> Values;
  // Date and time columns: SQLite compares them by the instant they name
  // (datetime()), as the transfer writes its own text for them.
  QStringList Instants = {};
};

// The SQLite database: main, plus a file attached as aux.
inline QString SqliteMain()
{
  // Raw string, so quotes and backslashes reach SQLite as typed; fromUtf8 carries the non-ASCII
  // names. The script covers AUTOINCREMENT, NOCASE collation, named and unnamed UNIQUE and CHECK
  // constraints, a stored and a virtual generated column (AS without STORED), a column with no
  // declared type, a named composite key with a blank in its name, a composite foreign key with
  // MATCH FULL, descending, expression and partial indexes, a view with its own column list, a
  // view over that view, a trigger and an fts5 virtual table. "order" is a keyword and is quoted
  // every time it appears.
  return QString::fromUtf8(R"(CREATE TABLE customer (
	id INTEGER PRIMARY KEY AUTOINCREMENT,
	"name" TEXT NOT NULL COLLATE NOCASE,
	email VARCHAR(100) CONSTRAINT uq_customer_email UNIQUE,
	created DATETIME DEFAULT (datetime('now')),
	balance NUMERIC(12,2) DEFAULT 0 CHECK (balance >= 0),
	vip BOOLEAN DEFAULT 1,
	doubled INTEGER GENERATED ALWAYS AS (id * 2) STORED,
	label TEXT AS (upper("name")),
	payload,
	CONSTRAINT ck_customer_mail CHECK (email LIKE '%@%')
)
--
CREATE TABLE "order" (id INTEGER NOT NULL, region TEXT NOT NULL,
  customer_id INTEGER CONSTRAINT fk_order_customer REFERENCES customer(id) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
  note TEXT DEFAULT 'n/a', total REAL DEFAULT -1.5,
  CONSTRAINT "order pk" PRIMARY KEY (id, region), UNIQUE (note, region))
--
CREATE TABLE "order item" ("order id" INTEGER NOT NULL, region TEXT NOT NULL, line INTEGER NOT NULL, qty NUMERIC(10,2) DEFAULT 1, price NVARCHAR(20),
  PRIMARY KEY ("order id", region, line), FOREIGN KEY ("order id", region) REFERENCES "order"(id, region) MATCH FULL ON UPDATE CASCADE,
  UNIQUE (line, qty))
--
CREATE TABLE "we""ird" ("it's" TEXT, "col ""q""" BLOB, big INTEGER)
--
CREATE TABLE "Käse" ("größe" INTEGER PRIMARY KEY, kind TEXT, cust INTEGER REFERENCES customer, data json, at DATETIME DEFAULT CURRENT_TIMESTAMP)
--
CREATE INDEX "ix order note" ON "order"(note DESC, region)
--
CREATE UNIQUE INDEX ix_kase_kind ON "Käse"(kind) WHERE kind IS NOT NULL
--
CREATE INDEX ix_lower_name ON customer (lower("name"), email COLLATE NOCASE)
--
CREATE VIEW "big customers" (id, "full name", note) AS
SELECT c.id, c."name", o.note
	FROM customer c JOIN "order" o ON o.customer_id = c.id
	WHERE c.balance > 100.0
--
CREATE VIEW v2 AS SELECT * FROM "big customers"
--
CREATE TRIGGER "trg order" AFTER INSERT ON "order" BEGIN UPDATE customer SET balance = balance + 1 WHERE id = NEW.customer_id; END
--
CREATE VIRTUAL TABLE notes USING fts5(title, body))");
}

// The index takes its schema in its own name (aux.ix_shop_region) while its table stays
// unqualified, as SQLite requires an index to live in its table's schema. tags combines WITHOUT
// ROWID and STRICT in one option list, and the view joins two aux tables.
inline QString SqliteAux()
{
  return QString::fromUtf8(R"(CREATE TABLE aux.region (code TEXT PRIMARY KEY, label TEXT)
--
CREATE TABLE aux."shop table" (id INTEGER PRIMARY KEY, region TEXT REFERENCES region(code))
--
CREATE INDEX aux.ix_shop_region ON "shop table"(region)
--
CREATE TABLE aux.tags (tag TEXT PRIMARY KEY, n INTEGER) WITHOUT ROWID, STRICT
--
CREATE VIEW aux.shops AS SELECT s.id, r.label FROM "shop table" s JOIN region r ON r.code = s.region)");
}

// Parents come before children, so inserting in list order satisfies every foreign key: order item
// (10,'N') matches order (10,'N'), Käse's cust 1 matches customer 1, and aux's shop table region
// 'N' matches aux.region 'N'. Both orders have customer_id NULL, so "trg order" updates no
// customer and Ann's balance stays 150, and "big customers" joins no rows even though 150 > 100.
inline QList<Rows> SqliteRows()
{
  return {
      {u"main"_s,
       u"customer"_s,
       {u"id"_s, u"\"name\""_s, u"email"_s, u"created"_s, u"balance"_s, u"vip"_s, u"payload"_s},
       {{u"1"_s, u"'Ann'"_s, u"'ann@x.org'"_s, u"'2024-01-02 03:04:05'"_s, u"150"_s, u"'1'"_s,
         u"'free text'"_s},
        {u"2"_s, u"'Bob'"_s, u"NULL"_s, u"'2023-12-31 23:59:59'"_s, u"0.5"_s, u"'0'"_s, u"NULL"_s}},
       {u"created"_s}},
      {u"main"_s,
       u"order"_s,
       {u"id"_s, u"region"_s, u"customer_id"_s, u"note"_s, u"total"_s},
       {{u"10"_s, u"'N'"_s, u"NULL"_s, u"'first'"_s, u"12.25"_s},
        {u"11"_s, u"'S'"_s, u"NULL"_s, u"'n/a'"_s, u"-1.5"_s}}},
      {u"main"_s,
       u"order item"_s,
       {u"\"order id\""_s, u"region"_s, u"line"_s, u"qty"_s, u"price"_s},
       {{u"10"_s, u"'N'"_s, u"1"_s, u"2.5"_s, u"'9.99'"_s}}},
      {u"main"_s,
       u"we\"ird"_s,
       {u"\"it's\""_s, u"\"col \"\"q\"\"\""_s, u"big"_s},
       {{u"'it''s'"_s, u"{blob:0001ff}"_s, u"9223372036854775807"_s}}},
      {u"main"_s,
       QString::fromUtf8("Käse"),
       {QString::fromUtf8("\"größe\""), u"kind"_s, u"cust"_s, u"data"_s, u"at"_s},
       {{u"1"_s, u"'Gouda'"_s, u"1"_s, u"'{\"a\": 1}'"_s, u"'2024-05-06 07:08:09'"_s}},
       {u"at"_s}},
      {u"aux"_s,
       u"region"_s,
       {u"code"_s, u"label"_s},
       {{u"'N'"_s, u"'North'"_s}, {u"'S'"_s, QString::fromUtf8("'Süd'")}}},
      {u"aux"_s, u"shop table"_s, {u"id"_s, u"region"_s}, {{u"1"_s, u"'N'"_s}}},
      {u"aux"_s, u"tags"_s, {u"tag"_s, u"n"_s}, {{u"'x'"_s, u"1"_s}}},
  };
}

// The PostgreSQL database: public, "Sales Dept" and a schema whose name holds
// a quote and non-ASCII letters.
inline QString PostgresSchema()
{
  // Statement order is load-bearing. The extensions come first because nick is citext and
  // no_double_booking compares the integer room WITH = under gist, which btree_gist provides.
  // mood, posint, addr, invoice_no and next_code all exist before customer uses them.
  // check_function_bodies is switched off only around calls_later, whose SQL body calls
  // defined_later before that function exists, and RESET restores the check for the rest. The
  // primary key is added to measure after both partitions exist, and it includes the partition key
  // at. The raw string keeps the backslashes in bump_balance's body, so the stored body holds \n,
  // \t and \p as text.
  return QString::fromUtf8(R"(CREATE EXTENSION btree_gist
--
CREATE EXTENSION citext
--
CREATE SCHEMA "Sales Dept"
--
COMMENT ON SCHEMA "Sales Dept" IS 'Shops and regions'
--
CREATE SCHEMA "Ünïcode ""q"""
--
CREATE TYPE public.mood AS ENUM ('sad', 'ok', 'happy')
--
COMMENT ON TYPE public.mood IS 'How it went'
--
CREATE DOMAIN public.posint AS integer NOT NULL DEFAULT 1 CONSTRAINT posint_check CHECK (VALUE > 0)
--
CREATE TYPE public.addr AS (street text, city varchar(40) COLLATE "C")
--
CREATE SEQUENCE public.invoice_no START 1000 INCREMENT 5
--
CREATE FUNCTION public.next_code() RETURNS text LANGUAGE sql AS $$ SELECT 'C' || nextval('public.invoice_no')::text $$
--
CREATE FUNCTION public.bump_balance() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
	-- a tab starts this line; the escapes \n, \t and \p stay as they are
	UPDATE public.customer SET balance = balance + 1 WHERE id = NEW.customer_id;
	RETURN NEW;
END
$$
--
COMMENT ON FUNCTION public.bump_balance() IS 'Counts orders'
--
CREATE FUNCTION public."add it"(a integer, b integer DEFAULT 1) RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT a + b $$
--
SET check_function_bodies = false
--
CREATE FUNCTION public.calls_later() RETURNS integer LANGUAGE sql AS $$ SELECT public.defined_later() $$
--
RESET check_function_bodies
--
CREATE FUNCTION public.defined_later() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$
--
CREATE AGGREGATE public.total(integer) (SFUNC = int4pl, STYPE = integer, INITCOND = '0')
--
CREATE TABLE public.customer (id serial PRIMARY KEY, "name" text NOT NULL COLLATE "C", email varchar(100) UNIQUE,
  created timestamp DEFAULT CURRENT_TIMESTAMP, balance numeric(12,2) DEFAULT 0 CHECK (balance >= 0), rate real, flag boolean DEFAULT false,
  mood public.mood DEFAULT 'ok', qty public.posint, home public.addr, tags text[], code text DEFAULT public.next_code(), nick citext,
  big bigint, photo bytea, stamp timestamptz)
--
COMMENT ON TABLE public.customer IS 'People who buy'
--
COMMENT ON COLUMN public.customer.email IS 'Where we write'
--
CREATE TABLE public."order" (id integer NOT NULL, region text NOT NULL, customer_id integer, note text DEFAULT 'n/a',
  invoice bigint DEFAULT nextval('public.invoice_no'), doubled integer GENERATED ALWAYS AS (id * 2) STORED, PRIMARY KEY (id, region),
  CONSTRAINT order_customer_fk FOREIGN KEY (customer_id) REFERENCES public.customer(id) MATCH FULL ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED)
--
CREATE TABLE public."order item" ("order id" integer NOT NULL, region text NOT NULL, line integer GENERATED BY DEFAULT AS IDENTITY,
  qty numeric(10,2) DEFAULT 1,
  CONSTRAINT "order item pk" PRIMARY KEY ("order id", region, line),
  CONSTRAINT fk_item_order FOREIGN KEY ("order id", region) REFERENCES public."order"(id, region) ON UPDATE CASCADE,
  CONSTRAINT uq_line_qty UNIQUE (line, qty) DEFERRABLE)
--
CREATE TABLE public."we""ird" ("it's" text, "col ""q""" bytea)
--
CREATE TABLE public."Käse" ("größe" integer PRIMARY KEY, kind text, cust integer REFERENCES public.customer)
--
CREATE TABLE public.booking (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, room integer NOT NULL, slot int4range NOT NULL,
  CONSTRAINT no_double_booking EXCLUDE USING gist (room WITH =, slot WITH &&))
--
COMMENT ON CONSTRAINT no_double_booking ON public.booking IS 'One booking per room at a time'
--
CREATE TABLE public.measure (city text NOT NULL, at date NOT NULL, v integer) PARTITION BY RANGE (at)
--
CREATE TABLE public.measure_2024 PARTITION OF public.measure FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')
--
CREATE TABLE public.measure_rest PARTITION OF public.measure DEFAULT
--
ALTER TABLE public.measure ADD PRIMARY KEY (city, at)
--
CREATE INDEX ix_measure_v ON public.measure (v)
--
CREATE TABLE public.parent (a integer PRIMARY KEY, note text)
--
CREATE TABLE public.child (b integer CONSTRAINT child_b_check CHECK (b <> 0)) INHERITS (public.parent)
--
CREATE UNLOGGED TABLE public.scratch (x integer, y text COLLATE "POSIX")
--
CREATE INDEX "ix order note" ON public."order"(note DESC NULLS LAST, region)
--
CREATE UNIQUE INDEX ix_kase_kind ON public."Käse"(kind) WHERE kind IS NOT NULL
--
CREATE INDEX ix_lower_name ON public.customer (lower("name"))
--
CREATE INDEX ix_cover ON public."order" (customer_id) INCLUDE (note) WHERE customer_id > 0
--
CREATE INDEX ix_email_pattern ON public.customer (email varchar_pattern_ops)
--
COMMENT ON INDEX public.ix_cover IS 'Covers the note'
--
CREATE VIEW public."big customers" AS SELECT c.id, c."name", o.note FROM public.customer c JOIN public."order" o ON o.customer_id = c.id WHERE c.balance > 100.0
--
CREATE VIEW public.v2 AS SELECT * FROM public."big customers"
--
CREATE VIEW public.active AS SELECT id, "name", balance FROM public.customer WHERE balance > 0 WITH LOCAL CHECK OPTION
--
CREATE VIEW public.sums AS SELECT public."add it"(id) AS next, public.total(id) OVER () AS running FROM public.customer
--
CREATE MATERIALIZED VIEW public.customer_totals AS SELECT customer_id, count(*) AS n FROM public."order" GROUP BY customer_id
--
CREATE UNIQUE INDEX ix_totals ON public.customer_totals (customer_id)
--
COMMENT ON MATERIALIZED VIEW public.customer_totals IS 'Orders per customer'
--
CREATE TRIGGER "trg order" AFTER INSERT ON public."order" FOR EACH ROW EXECUTE FUNCTION public.bump_balance()
--
COMMENT ON TRIGGER "trg order" ON public."order" IS 'Keeps balances'
--
CREATE TABLE "Sales Dept".region (code text PRIMARY KEY, label text)
--
CREATE TABLE "Sales Dept"."shop table" (id integer PRIMARY KEY, region text REFERENCES "Sales Dept".region(code), opened date DEFAULT CURRENT_DATE)
--
CREATE TABLE "Sales Dept".customer (id integer PRIMARY KEY, main_id integer REFERENCES public.customer(id))
--
CREATE INDEX ix_shop_region ON "Sales Dept"."shop table"(region)
--
CREATE VIEW "Sales Dept".shops AS SELECT s.id, r.label FROM "Sales Dept"."shop table" s JOIN "Sales Dept".region r ON r.code = s.region
--
CREATE TABLE "Ünïcode ""q""".straße ("größe ""x""" text PRIMARY KEY))");
}

// Same parent-before-child order as SqliteRows: order item (10,'N') matches order, and Sales Dept
// customer's main_id 1 matches public.customer 1. Bob gives qty 1 explicitly because the posint
// domain rejects NULL and values up to 0. booking omits id, which is GENERATED ALWAYS, and its two
// slots [1,3) and [3,5) for room 1 are half-open and do not overlap, so the exclusion constraint
// accepts both. '2024-02-03' lies inside measure_2024's bounds, while '2023-02-03' lies outside
// them and belongs only in the default partition measure_rest. child's b of 7 passes child_b_check
// (b <> 0).
inline QList<Rows> PostgresRows()
{
  const QString sales = u"Sales Dept"_s;
  return {
      {u"public"_s,
       u"customer"_s,
       {u"id"_s, u"\"name\""_s, u"email"_s, u"created"_s, u"balance"_s, u"rate"_s, u"flag"_s, u"mood"_s,
        u"qty"_s, u"home"_s, u"tags"_s, u"nick"_s, u"big"_s, u"photo"_s},
       {{u"1"_s, u"'Ann'"_s, u"'ann@x.org'"_s, u"'2024-01-02 03:04:05'"_s, u"150.25"_s, u"1.5"_s, u"'1'"_s,
         u"'happy'"_s, u"3"_s, u"'(Main,Paris)'"_s, u"'{a,b}'"_s, u"'AnnX'"_s, u"9223372036854775807"_s,
         u"{blob:00ff}"_s},
        {u"2"_s, u"'Bob'"_s, u"NULL"_s, u"NULL"_s, u"0"_s, u"NULL"_s, u"'0'"_s, u"'ok'"_s, u"1"_s, u"NULL"_s,
         u"NULL"_s, u"NULL"_s, u"-9223372036854775807"_s, u"NULL"_s}},
       {u"created"_s}},
      {u"public"_s,
       u"order"_s,
       {u"id"_s, u"region"_s, u"customer_id"_s, u"note"_s},
       {{u"10"_s, u"'N'"_s, u"NULL"_s, u"'first'"_s}, {u"11"_s, u"'S'"_s, u"NULL"_s, u"'n/a'"_s}}},
      {u"public"_s,
       u"order item"_s,
       {u"\"order id\""_s, u"region"_s, u"line"_s, u"qty"_s},
       {{u"10"_s, u"'N'"_s, u"1"_s, u"2.5"_s}}},
      {u"public"_s, u"we\"ird"_s, {u"\"it's\""_s, u"\"col \"\"q\"\"\""_s}, {{u"'it''s'"_s, u"{blob:00}"_s}}},
      {u"public"_s,
       QString::fromUtf8("Käse"),
       {QString::fromUtf8("\"größe\""), u"kind"_s, u"cust"_s},
       {{u"1"_s, u"'Gouda'"_s, u"1"_s}}},
      {u"public"_s, u"booking"_s, {u"room"_s, u"slot"_s}, {{u"1"_s, u"'[1,3)'"_s}, {u"1"_s, u"'[3,5)'"_s}}},
      {u"public"_s,
       u"measure_2024"_s,
       {u"city"_s, u"at"_s, u"v"_s},
       {{u"'Oslo'"_s, u"'2024-02-03'"_s, u"5"_s}},
       {u"at"_s}},
      {u"public"_s,
       u"measure_rest"_s,
       {u"city"_s, u"at"_s, u"v"_s},
       {{u"'Rome'"_s, u"'2023-02-03'"_s, u"6"_s}},
       {u"at"_s}},
      {u"public"_s, u"parent"_s, {u"a"_s, u"note"_s}, {{u"1"_s, u"'p'"_s}}},
      {u"public"_s, u"child"_s, {u"a"_s, u"note"_s, u"b"_s}, {{u"2"_s, u"'c'"_s, u"7"_s}}},
      {u"public"_s, u"scratch"_s, {u"x"_s, u"y"_s}, {{u"1"_s, u"'a'"_s}}},
      {sales, u"region"_s, {u"code"_s, u"label"_s}, {{u"'N'"_s, u"'Nord'"_s}}},
      {sales,
       u"shop table"_s,
       {u"id"_s, u"region"_s, u"opened"_s},
       {{u"1"_s, u"'N'"_s, u"'2024-03-01'"_s}},
       {u"opened"_s}},
      {sales, u"customer"_s, {u"id"_s, u"main_id"_s}, {{u"1"_s, u"1"_s}}},
      {QString::fromUtf8("Ünïcode \"q\""),
       QString::fromUtf8("straße"),
       {QString::fromUtf8("\"größe \"\"x\"\"\"")},
       {{QString::fromUtf8("'ä'")}}},
  };
}

// A music store in the way SQLite samples are written: upper camel case
// names, INTEGER keys, NVARCHAR and NUMERIC types, a self-referencing
// employee table and the indexes its foreign keys want.
inline QString SqliteSample()
{
  // Square brackets are a quoting form SQLite accepts. Every name is plain ASCII, so a UTF-16
  // literal is enough and no fromUtf8 is needed. Each table is created after the tables it
  // references, except Employee, whose ReportsTo references Employee itself. There is one IFK_
  // index per foreign key column. AlbumLength divides by 60000.0, so the result is a real number:
  // an album of 90000 ms totals 1.5 minutes instead of the integer 1.
  return uR"(CREATE TABLE [Genre] ([GenreId] INTEGER NOT NULL, [Name] NVARCHAR(120), CONSTRAINT [PK_Genre] PRIMARY KEY ([GenreId]))
--
CREATE TABLE [Artist] ([ArtistId] INTEGER NOT NULL, [Name] NVARCHAR(120), CONSTRAINT [PK_Artist] PRIMARY KEY ([ArtistId]))
--
CREATE TABLE [Album] ([AlbumId] INTEGER NOT NULL, [Title] NVARCHAR(160) NOT NULL, [ArtistId] INTEGER NOT NULL,
    CONSTRAINT [PK_Album] PRIMARY KEY ([AlbumId]),
    FOREIGN KEY ([ArtistId]) REFERENCES [Artist] ([ArtistId]) ON DELETE NO ACTION ON UPDATE NO ACTION)
--
CREATE TABLE [Track] ([TrackId] INTEGER NOT NULL, [Name] NVARCHAR(200) NOT NULL, [AlbumId] INTEGER, [GenreId] INTEGER,
    [Composer] NVARCHAR(220), [Milliseconds] INTEGER NOT NULL, [Bytes] INTEGER, [UnitPrice] NUMERIC(10,2) NOT NULL,
    CONSTRAINT [PK_Track] PRIMARY KEY ([TrackId]),
    FOREIGN KEY ([AlbumId]) REFERENCES [Album] ([AlbumId]) ON DELETE NO ACTION ON UPDATE NO ACTION,
    FOREIGN KEY ([GenreId]) REFERENCES [Genre] ([GenreId]) ON DELETE NO ACTION ON UPDATE NO ACTION)
--
CREATE TABLE [Employee] ([EmployeeId] INTEGER NOT NULL, [LastName] NVARCHAR(20) NOT NULL, [FirstName] NVARCHAR(20) NOT NULL,
    [Title] NVARCHAR(30), [ReportsTo] INTEGER, [BirthDate] DATETIME, [HireDate] DATETIME, [Email] NVARCHAR(60),
    CONSTRAINT [PK_Employee] PRIMARY KEY ([EmployeeId]),
    FOREIGN KEY ([ReportsTo]) REFERENCES [Employee] ([EmployeeId]) ON DELETE NO ACTION ON UPDATE NO ACTION)
--
CREATE TABLE [Customer] ([CustomerId] INTEGER NOT NULL, [FirstName] NVARCHAR(40) NOT NULL, [LastName] NVARCHAR(20) NOT NULL,
    [Company] NVARCHAR(80), [Country] NVARCHAR(40), [Email] NVARCHAR(60) NOT NULL, [SupportRepId] INTEGER,
    CONSTRAINT [PK_Customer] PRIMARY KEY ([CustomerId]),
    FOREIGN KEY ([SupportRepId]) REFERENCES [Employee] ([EmployeeId]) ON DELETE NO ACTION ON UPDATE NO ACTION)
--
CREATE TABLE [Invoice] ([InvoiceId] INTEGER NOT NULL, [CustomerId] INTEGER NOT NULL, [InvoiceDate] DATETIME NOT NULL,
    [BillingCountry] NVARCHAR(40), [Total] NUMERIC(10,2) NOT NULL,
    CONSTRAINT [PK_Invoice] PRIMARY KEY ([InvoiceId]),
    FOREIGN KEY ([CustomerId]) REFERENCES [Customer] ([CustomerId]) ON DELETE NO ACTION ON UPDATE NO ACTION)
--
CREATE TABLE [InvoiceLine] ([InvoiceLineId] INTEGER NOT NULL, [InvoiceId] INTEGER NOT NULL, [TrackId] INTEGER NOT NULL,
    [UnitPrice] NUMERIC(10,2) NOT NULL, [Quantity] INTEGER NOT NULL,
    CONSTRAINT [PK_InvoiceLine] PRIMARY KEY ([InvoiceLineId]),
    FOREIGN KEY ([InvoiceId]) REFERENCES [Invoice] ([InvoiceId]) ON DELETE NO ACTION ON UPDATE NO ACTION,
    FOREIGN KEY ([TrackId]) REFERENCES [Track] ([TrackId]) ON DELETE NO ACTION ON UPDATE NO ACTION)
--
CREATE INDEX [IFK_AlbumArtistId] ON [Album] ([ArtistId])
--
CREATE INDEX [IFK_TrackAlbumId] ON [Track] ([AlbumId])
--
CREATE INDEX [IFK_TrackGenreId] ON [Track] ([GenreId])
--
CREATE INDEX [IFK_CustomerSupportRepId] ON [Customer] ([SupportRepId])
--
CREATE INDEX [IFK_EmployeeReportsTo] ON [Employee] ([ReportsTo])
--
CREATE INDEX [IFK_InvoiceCustomerId] ON [Invoice] ([CustomerId])
--
CREATE INDEX [IFK_InvoiceLineInvoiceId] ON [InvoiceLine] ([InvoiceId])
--
CREATE INDEX [IFK_InvoiceLineTrackId] ON [InvoiceLine] ([TrackId])
--
CREATE VIEW [AlbumLength] AS
    SELECT al.[AlbumId], al.[Title], SUM(t.[Milliseconds]) / 60000.0 AS [Minutes]
    FROM [Album] al
        JOIN [Track] t ON t.[AlbumId] = al.[AlbumId]
    GROUP BY al.[AlbumId], al.[Title]
--
CREATE VIEW [SalesByCountry] AS
    SELECT i.[BillingCountry] AS [Country], COUNT(*) AS [Invoices], SUM(i.[Total]) AS [Total]
    FROM [Invoice] i
    GROUP BY i.[BillingCountry])"_s;
}

// A film rental store in the way PostgreSQL samples are written: serial
// keys, a rating enum and a year domain, last_update triggers, a full-text
// column with its GIN index, views over joins and a materialized summary.
inline QString PostgresSample()
{
  // Nothing is schema-qualified, so every object lands in the first schema on the connection's
  // search_path. last_updated() is created before any table and is used by two triggers, both
  // named last_updated; PostgreSQL scopes trigger names to their table, so the two do not clash.
  // rental_category is a unique index on the materialized view, which PostgreSQL requires before
  // it can refresh that view concurrently. year only admits 1901 through 2155.
  return uR"(CREATE TYPE mpaa_rating AS ENUM ('G', 'PG', 'PG-13', 'R', 'NC-17')
--
CREATE DOMAIN year AS integer CONSTRAINT year_check CHECK (VALUE >= 1901 AND VALUE <= 2155)
--
CREATE FUNCTION last_updated() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.last_update = CURRENT_TIMESTAMP;
    RETURN NEW;
END $$
--
CREATE TABLE language (
    language_id serial PRIMARY KEY,
    name character(20) NOT NULL,
    last_update timestamp without time zone DEFAULT now() NOT NULL
)
--
CREATE TABLE actor (
    actor_id serial PRIMARY KEY,
    first_name character varying(45) NOT NULL,
    last_name character varying(45) NOT NULL,
    last_update timestamp without time zone DEFAULT now() NOT NULL
)
--
CREATE INDEX idx_actor_last_name ON actor USING btree (last_name)
--
CREATE TABLE film (
    film_id serial PRIMARY KEY,
    title character varying(255) NOT NULL,
    description text,
    release_year year,
    language_id smallint NOT NULL REFERENCES language ON UPDATE CASCADE ON DELETE RESTRICT,
    rental_duration smallint DEFAULT 3 NOT NULL,
    rental_rate numeric(4,2) DEFAULT 4.99 NOT NULL,
    length smallint,
    replacement_cost numeric(5,2) DEFAULT 19.99 NOT NULL,
    rating mpaa_rating DEFAULT 'G',
    last_update timestamp without time zone DEFAULT now() NOT NULL,
    special_features text[],
    fulltext tsvector NOT NULL
)
--
CREATE INDEX film_fulltext_idx ON film USING gist (fulltext)
--
CREATE INDEX idx_title ON film USING btree (title)
--
CREATE TABLE film_actor (
    actor_id smallint NOT NULL REFERENCES actor ON UPDATE CASCADE ON DELETE RESTRICT,
    film_id smallint NOT NULL REFERENCES film ON UPDATE CASCADE ON DELETE RESTRICT,
    last_update timestamp without time zone DEFAULT now() NOT NULL,
    PRIMARY KEY (actor_id, film_id)
)
--
CREATE INDEX idx_fk_film_id ON film_actor USING btree (film_id)
--
CREATE TABLE customer (
    customer_id serial PRIMARY KEY,
    first_name character varying(45) NOT NULL,
    last_name character varying(45) NOT NULL,
    email character varying(50),
    activebool boolean DEFAULT true NOT NULL,
    create_date date DEFAULT ('now'::text)::date NOT NULL,
    last_update timestamp without time zone DEFAULT now()
)
--
CREATE TABLE rental (
    rental_id serial PRIMARY KEY,
    rental_date timestamp without time zone NOT NULL,
    film_id integer NOT NULL REFERENCES film,
    customer_id smallint NOT NULL REFERENCES customer ON UPDATE CASCADE ON DELETE RESTRICT,
    return_date timestamp without time zone,
    amount numeric(5,2) NOT NULL CHECK (amount >= 0),
    last_update timestamp without time zone DEFAULT now() NOT NULL
)
--
CREATE UNIQUE INDEX idx_unq_rental_rental_date_film_id_customer_id ON rental USING btree (rental_date, film_id, customer_id)
--
CREATE TRIGGER last_updated BEFORE UPDATE ON actor FOR EACH ROW EXECUTE FUNCTION last_updated()
--
CREATE TRIGGER last_updated BEFORE UPDATE ON film FOR EACH ROW EXECUTE FUNCTION last_updated()
--
CREATE VIEW actor_info AS
 SELECT a.actor_id, a.first_name, a.last_name, count(fa.film_id) AS films
   FROM actor a
     LEFT JOIN film_actor fa ON fa.actor_id = a.actor_id
  GROUP BY a.actor_id, a.first_name, a.last_name
--
CREATE VIEW customer_list AS
 SELECT cu.customer_id AS id, (cu.first_name || ' ' || cu.last_name) AS name,
        CASE WHEN cu.activebool THEN 'active' ELSE '' END AS notes
   FROM customer cu
--
CREATE MATERIALIZED VIEW rental_by_category AS
 SELECT f.rating, sum(r.amount) AS total_sales
   FROM rental r JOIN film f ON f.film_id = r.film_id
  GROUP BY f.rating
--
CREATE UNIQUE INDEX rental_category ON rental_by_category USING btree (rating)
--
COMMENT ON TABLE film IS 'Films in stock')"_s;
}

// An application's schema as its dump is written, for psql: statements end
// with ";". Several schemas, an enum and a domain, identity and serial keys,
// jsonb and hstore columns tested with PostgreSQL's operators (the ? family,
// @>, ->>, #>>, ILIKE, regular expressions, array overlap) in checks,
// defaults, indexes and views, columns named by words SQLite keeps for
// itself, read by views, row security with a policy, a trigger with its
// function, and a partitioned table.
inline QString PostgresDump()
{
  // Splitting this text at every ";" would cut apart log_change, whose dollar-quoted body holds
  // two ";". "?" appears both as a jsonb operator and inside string literals ('?' and 'x?y').
  // transaction is written bare, which PostgreSQL accepts. The closing INSERTs satisfy every
  // check: profile has name and lang, with lang 'en' not empty; settings and roles take defaults
  // that pass their checks; 'ann' matches '_%' and has no '@'; 'tabulex' starts with a lowercase
  // letter; labels defaults to an empty array; and meta defaults to {"v": 1}. With row security
  // forced, owner_id 1 passes project_owner, whose USING also checks inserts since it gives no
  // WITH CHECK, and passes project_insert (1 > 0). Superusers bypass row security either way. The
  // project insert fires project_audit, which writes an audit.event row with kind 'INSERT' and at
  // = now(), so the clock decides whether event_2024 or event_rest holds it.
  return uR"(CREATE EXTENSION hstore;
CREATE SCHEMA app;
CREATE SCHEMA audit;
CREATE TYPE app.state AS ENUM ('draft', 'open', 'closed');
CREATE DOMAIN app.email AS text CHECK (VALUE ~* '^[^@]+@[^@]+$');
CREATE TABLE app.account (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email app.email NOT NULL,
  handle text NOT NULL,
  profile jsonb NOT NULL DEFAULT '{}'::jsonb,
  settings jsonb DEFAULT '{"theme": "dark"}',
  tags hstore,
  "order" integer NOT NULL DEFAULT 0,
  "group" text,
  "commit" text DEFAULT '?',
  roles text[] NOT NULL DEFAULT '{member}',
  created_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT account_profile_name CHECK (profile ? 'name'),
  CONSTRAINT account_profile_keys CHECK (profile ?& ARRAY['name', 'lang']),
  CONSTRAINT account_settings_any CHECK (settings ?| ARRAY['theme', 'mode']),
  CONSTRAINT account_profile_object CHECK (profile @> '{}'),
  CONSTRAINT account_lang CHECK ((profile ->> 'lang') <> ''),
  CONSTRAINT account_handle_shape CHECK (handle ILIKE '_%'),
  CONSTRAINT account_tags CHECK (tags IS NULL OR tags ? 'kind'),
  CONSTRAINT account_order CHECK ("order" >= 0),
  CONSTRAINT account_commit CHECK ("commit" <> 'x?y' AND "commit" IS NOT NULL),
  CONSTRAINT account_roles CHECK ('member' = ANY (roles)),
  CONSTRAINT account_handle_at CHECK (position('@' in handle) = 0)
);
CREATE UNIQUE INDEX account_handle_lower ON app.account (lower(handle));
CREATE INDEX account_lang ON app.account ((profile ->> 'lang'));
CREATE INDEX account_named ON app.account (id) WHERE profile ? 'name';
CREATE INDEX account_profile_gin ON app.account USING gin (profile);
CREATE INDEX account_group_order ON app.account ("group", "order");
CREATE INDEX account_commit ON app.account ("commit") WHERE "commit" <> '';
CREATE TABLE app.project (
  id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  owner_id bigint NOT NULL REFERENCES app.account (id) ON DELETE CASCADE,
  name text NOT NULL,
  state app.state NOT NULL DEFAULT 'draft',
  "commit" text,
  "references" text,
  transaction integer,
  meta jsonb NOT NULL DEFAULT jsonb_build_object('v', 1),
  kind text DEFAULT ('{"k": "x"}'::jsonb ->> 'k'),
  labels text[] DEFAULT '{}',
  CONSTRAINT project_meta CHECK (meta @> '{"v": 1}' OR meta ? 'legacy'),
  CONSTRAINT project_labels CHECK (labels && ARRAY['a', 'b'] OR cardinality(labels) = 0),
  CONSTRAINT project_name CHECK (name ~ '^[a-z]'),
  CONSTRAINT project_transaction CHECK (transaction > 0),
  UNIQUE (owner_id, name) INCLUDE (state)
);
CREATE TABLE app.issue (
  id bigserial PRIMARY KEY,
  project_id integer NOT NULL REFERENCES app.project (id),
  title text NOT NULL,
  "commit" text,
  data jsonb,
  opened_at timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT issue_data CHECK (data IS NULL OR data -> 'x' IS NOT NULL OR data #>> '{a,b}' IS NOT NULL)
);
CREATE INDEX issue_commit ON app.issue ("commit");
CREATE VIEW app.project_commits AS
  SELECT p.id, p.name, p."commit", p."references", p.transaction, i."commit" AS issue_commit, i.id AS "update"
  FROM app.project p JOIN app.issue i ON i.project_id = p.id;
CREATE VIEW app.account_order AS
  SELECT a.id, a."order", a."group", a."commit" AS "set", a.handle FROM app.account a ORDER BY a."order";
CREATE VIEW app.named_accounts AS
  SELECT a.id, a.profile ->> 'name' AS name FROM app.account a WHERE a.profile ? 'name';
CREATE VIEW app.versioned_projects AS
  SELECT p.id FROM app.project p WHERE p.meta @> '{"v": 1}';
CREATE VIEW app.handles_like AS
  SELECT a.id FROM app.account a WHERE a.handle ILIKE 'a%';
CREATE VIEW app.handles_in_byte_order AS
  SELECT a.id, a.handle FROM app.account a ORDER BY a.handle COLLATE "C";
CREATE VIEW app.open_projects WITH (security_invoker = true) AS
  SELECT p.id, p.name, p.state FROM app.project p WHERE p.state = 'open';
CREATE TABLE audit.event (
  id bigint GENERATED ALWAYS AS IDENTITY,
  at timestamptz NOT NULL DEFAULT now(),
  actor text NOT NULL DEFAULT CURRENT_USER,
  payload jsonb NOT NULL,
  CONSTRAINT event_payload CHECK (payload ? 'kind'),
  PRIMARY KEY (id, at)
) PARTITION BY RANGE (at);
CREATE TABLE audit.event_2024 PARTITION OF audit.event FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE TABLE audit.event_rest PARTITION OF audit.event DEFAULT;
CREATE FUNCTION audit.log_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO audit.event (payload) VALUES (jsonb_build_object('kind', TG_OP, 'table', TG_TABLE_NAME));
  RETURN NEW;
END
$$;
CREATE TRIGGER project_audit AFTER INSERT OR UPDATE ON app.project FOR EACH ROW EXECUTE FUNCTION audit.log_change();
ALTER TABLE app.project ENABLE ROW LEVEL SECURITY;
ALTER TABLE app.project FORCE ROW LEVEL SECURITY;
CREATE POLICY project_owner ON app.project USING (owner_id = 1);
CREATE POLICY project_insert ON app.project AS RESTRICTIVE FOR INSERT TO PUBLIC WITH CHECK (owner_id > 0);
CREATE UNLOGGED SEQUENCE app.ticket_seq;
CREATE VIEW audit.kinds AS
  SELECT e.id, e.at, e.payload ->> 'kind' AS kind FROM audit.event e WHERE e.payload ? 'kind';
INSERT INTO app.account (email, handle, profile, "order", "group", "commit")
  VALUES ('ann@x.org', 'ann', '{"lang": "en", "name": "Ann"}', 2, 'staff', 'c1');
INSERT INTO app.project (id, owner_id, name, "commit", "references", transaction)
  VALUES (1, 1, 'tabulex', 'abc', 'none', 3);
INSERT INTO app.issue (project_id, title, "commit", data) VALUES (1, 'first', 'abc', '{"x": 1}');
)"_s;
}

// Rows of PostgresDump() as they read on either product.
inline QList<Rows> PostgresDumpRows()
{
  // Identities and serials start at 1 in fresh tables, so account's id, generated always, and
  // issue's id, from bigserial, both read 1, and project's id 1 is given explicitly. Only columns
  // with fixed values are listed; created_at and opened_at depend on the clock and are left out.
  // Every keyword name is quoted here, transaction included, so the same column text parses on
  // SQLite as well as PostgreSQL.
  return {
      {u"app"_s,
       u"account"_s,
       {u"id"_s, u"handle"_s, u"\"order\""_s, u"\"group\""_s, u"\"commit\""_s},
       {{u"1"_s, u"'ann'"_s, u"2"_s, u"'staff'"_s, u"'c1'"_s}}},
      {u"app"_s,
       u"project"_s,
       {u"id"_s, u"owner_id"_s, u"name"_s, u"\"commit\""_s, u"\"references\""_s, u"\"transaction\""_s},
       {{u"1"_s, u"1"_s, u"'tabulex'"_s, u"'abc'"_s, u"'none'"_s, u"3"_s}}},
      {u"app"_s, u"issue"_s, {u"id"_s, u"title"_s, u"\"commit\""_s}, {{u"1"_s, u"'first'"_s, u"'abc'"_s}}},
  };
}

} // namespace schemafixtures
