-- Sample order-entry database for Tabulex: customers, products, orders and
-- payments. Rows are generated from small name lists by recursive CTEs with
-- fixed arithmetic, so every build of the file holds the same data.
PRAGMA foreign_keys = ON;

BEGIN;

CREATE TABLE country (
  code TEXT PRIMARY KEY CHECK (length(code) = 2),
  name TEXT NOT NULL UNIQUE,
  currency TEXT NOT NULL
);

CREATE TABLE customer (
  customer_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  country_code TEXT NOT NULL REFERENCES country (code),
  created_at TEXT NOT NULL,
  credit_limit NUMERIC(10, 2) NOT NULL DEFAULT 1000
);
CREATE UNIQUE INDEX customer_email_ux ON customer (email);
CREATE INDEX customer_country_ix ON customer (country_code);

CREATE TABLE address (
  address_id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customer (customer_id) ON DELETE CASCADE,
  street TEXT NOT NULL,
  city TEXT NOT NULL,
  postal_code TEXT,
  country_code TEXT NOT NULL REFERENCES country (code)
);
CREATE INDEX address_customer_ix ON address (customer_id);

CREATE TABLE category (
  category_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  parent_id INTEGER REFERENCES category (category_id)
);

CREATE TABLE supplier (
  supplier_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  country_code TEXT NOT NULL REFERENCES country (code),
  contact TEXT
);

CREATE TABLE product (
  product_id INTEGER PRIMARY KEY,
  sku TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  category_id INTEGER NOT NULL REFERENCES category (category_id),
  supplier_id INTEGER NOT NULL REFERENCES supplier (supplier_id),
  unit_price NUMERIC(10, 2) NOT NULL CHECK (unit_price >= 0),
  stock INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX product_category_ix ON product (category_id);
CREATE INDEX product_supplier_ix ON product (supplier_id);

CREATE TABLE employee (
  employee_id INTEGER PRIMARY KEY,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  manager_id INTEGER REFERENCES employee (employee_id),
  hired_on TEXT NOT NULL
);

CREATE TABLE customer_order (
  order_id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customer (customer_id),
  employee_id INTEGER REFERENCES employee (employee_id),
  ship_address_id INTEGER REFERENCES address (address_id),
  ordered_at TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'shipped', 'paid', 'cancelled')),
  note TEXT
);
CREATE INDEX customer_order_customer_ix ON customer_order (customer_id);
CREATE INDEX customer_order_date_ix ON customer_order (ordered_at);

CREATE TABLE order_line (
  order_id INTEGER NOT NULL REFERENCES customer_order (order_id) ON DELETE CASCADE,
  line_no INTEGER NOT NULL,
  product_id INTEGER NOT NULL REFERENCES product (product_id),
  quantity INTEGER NOT NULL CHECK (quantity > 0),
  unit_price NUMERIC(10, 2) NOT NULL,
  discount NUMERIC(4, 2) NOT NULL DEFAULT 0,
  PRIMARY KEY (order_id, line_no)
);
CREATE INDEX order_line_product_ix ON order_line (product_id);

CREATE TABLE payment (
  payment_id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES customer_order (order_id),
  paid_at TEXT NOT NULL,
  amount NUMERIC(10, 2) NOT NULL,
  method TEXT NOT NULL
);
CREATE INDEX payment_order_ix ON payment (order_id);

-- Every sold line takes its quantity out of the product's stock.
CREATE TRIGGER order_line_take_stock AFTER INSERT ON order_line
BEGIN
  UPDATE product SET stock = stock - NEW.quantity WHERE product_id = NEW.product_id;
END;

CREATE VIEW order_summary AS
SELECT o.order_id,
       o.ordered_at,
       c.name AS customer,
       k.name AS country,
       o.status,
       count(l.line_no) AS lines,
       round(sum(l.quantity * l.unit_price * (1 - l.discount)), 2) AS total
FROM customer_order o
JOIN customer c ON c.customer_id = o.customer_id
JOIN country k ON k.code = c.country_code
LEFT JOIN order_line l ON l.order_id = o.order_id
GROUP BY o.order_id, o.ordered_at, c.name, k.name, o.status;

INSERT INTO country (code, name, currency) VALUES
  ('DE', 'Deutschland', 'EUR'),
  ('FR', 'France', 'EUR'),
  ('ES', 'España', 'EUR'),
  ('DK', 'Danmark', 'DKK'),
  ('IS', 'Ísland', 'ISK'),
  ('PL', 'Polska', 'PLN'),
  ('GR', 'Ελλάδα', 'EUR'),
  ('JP', '日本', 'JPY'),
  ('GB', 'United Kingdom', 'GBP'),
  ('US', 'United States', 'USD');

-- 80 customers: first names crossed with last names.
WITH RECURSIVE
  n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80),
  first(k, v) AS (VALUES (0, 'Zoë'), (1, 'José'), (2, 'Søren'), (3, 'Łukasz'), (4, 'François'),
                         (5, 'Björk'), (6, 'Anna'), (7, 'Γιώργος'), (8, 'Hiro'), (9, 'Mary'),
                         (10, 'Jürgen'), (11, 'Inés'), (12, 'Olaf')),
  last(k, v) AS (VALUES (0, 'Müller'), (1, 'Álvarez'), (2, 'Kierkegård'), (3, 'Żółć'), (4, 'Dupré'),
                        (5, 'Guðmundsdóttir'), (6, 'Smith'), (7, 'Παπαδόπουλος'), (8, 'Tanaka'),
                        (9, 'O''Brien'), (10, 'Nowak')),
  countries(k, code) AS (VALUES (0, 'DE'), (1, 'ES'), (2, 'DK'), (3, 'PL'), (4, 'FR'), (5, 'IS'),
                                (6, 'GB'), (7, 'GR'), (8, 'JP'), (9, 'US'), (10, 'DE'))
INSERT INTO customer (customer_id, name, email, country_code, created_at, credit_limit)
SELECT n.i,
       f.v || ' ' || l.v,
       'customer' || n.i || '@example.com',
       c.code,
       date('2021-01-01', '+' || ((n.i * 11) % 700) || ' days'),
       500 + (n.i % 7) * 250
FROM n
JOIN first f ON f.k = (n.i * 5) % 13
JOIN last l ON l.k = n.i % 11
JOIN countries c ON c.k = n.i % 11;

-- One address per customer, a second one for every fourth.
WITH RECURSIVE
  n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100),
  streets(k, v) AS (VALUES (0, 'Hauptstraße'), (1, 'Calle Mayor'), (2, 'Strøget'), (3, 'ulica Długa'),
                           (4, 'Rue de la Paix'), (5, 'Laugavegur'), (6, 'High Street'),
                           (7, 'Οδός Ερμού'), (8, '銀座通り'), (9, 'Main Street')),
  cities(code, v) AS (VALUES ('DE', 'München'), ('ES', 'Málaga'), ('DK', 'København'), ('PL', 'Kraków'),
                             ('FR', 'Besançon'), ('IS', 'Reykjavík'), ('GB', 'York'), ('GR', 'Αθήνα'),
                             ('JP', '東京'), ('US', 'Springfield'))
INSERT INTO address (address_id, customer_id, street, city, postal_code, country_code)
SELECT n.i,
       CASE WHEN n.i <= 80 THEN n.i ELSE (n.i - 80) * 4 END,
       s.v || ' ' || (1 + (n.i * 7) % 120),
       ci.v,
       printf('%05d', (n.i * 9173) % 100000),
       cu.country_code
FROM n
JOIN customer cu ON cu.customer_id = CASE WHEN n.i <= 80 THEN n.i ELSE (n.i - 80) * 4 END
JOIN cities ci ON ci.code = cu.country_code
JOIN streets s ON s.k = n.i % 10;

INSERT INTO category (category_id, name, parent_id) VALUES
  (1, 'Food', NULL),
  (2, 'Drinks', NULL),
  (3, 'Kitchen', NULL),
  (4, 'Pâtisserie', 1),
  (5, 'Spices & Sauces', 1),
  (6, 'Coffee & Tea', 2),
  (7, 'Cookware', 3);

INSERT INTO supplier (supplier_id, name, country_code, contact) VALUES
  (1, 'Bäckerei Grünwald GmbH', 'DE', 'Frau Köhler'),
  (2, 'Café Olé S.L.', 'ES', 'Señor Peña'),
  (3, 'Nordisk Køkken A/S', 'DK', 'Åse Ørsted'),
  (4, 'Μέλι Κρήτης', 'GR', 'Νίκος'),
  (5, '京都茶舗', 'JP', '山田'),
  (6, 'Acme Kitchen Supply', 'US', NULL);

INSERT INTO product (product_id, sku, name, category_id, supplier_id, unit_price, stock) VALUES
  (1, 'PAT-001', 'Crème brûlée', 4, 1, 4.50, 2000),
  (2, 'PAT-002', 'Apfelstrudel', 4, 1, 6.20, 2000),
  (3, 'PAT-003', 'Mille-feuille', 4, 1, 5.10, 2000),
  (4, 'PAT-004', 'Kanelsnegl', 4, 3, 2.40, 2000),
  (5, 'SPI-001', 'Jalapeño salsa', 5, 2, 3.75, 2000),
  (6, 'SPI-002', 'Pimentón de la Vera', 5, 2, 4.95, 2000),
  (7, 'SPI-003', 'Θυμαρίσιο μέλι', 5, 4, 11.00, 2000),
  (8, 'SPI-004', 'Dijon moutarde', 5, 6, 2.80, 2000),
  (9, 'COF-001', 'Café au lait blend', 6, 2, 8.90, 2000),
  (10, 'COF-002', 'Espresso «Señorita»', 6, 2, 12.50, 2000),
  (11, 'COF-003', '玉露 Gyokuro', 6, 5, 24.00, 2000),
  (12, 'COF-004', '抹茶 Matcha', 6, 5, 18.00, 2000),
  (13, 'DRK-001', 'Smørrebrød cider', 2, 3, 3.30, 2000),
  (14, 'DRK-002', 'Ouzo № 12', 2, 4, 15.90, 2000),
  (15, 'KIT-001', 'Cast-iron pan 28 cm', 7, 6, 39.00, 2000),
  (16, 'KIT-002', 'Crêpe pan', 7, 6, 27.50, 2000),
  (17, 'KIT-003', 'Mørtel og støder', 3, 3, 19.95, 2000),
  (18, 'KIT-004', 'Chef''s knife 20 cm', 3, 6, 49.00, 2000),
  (19, 'KIT-005', 'Bamboo whisk 茶筅', 3, 5, 14.00, 2000),
  (20, 'KIT-006', 'Espresso cups (6×)', 3, 2, 21.00, 2000);

INSERT INTO employee (employee_id, first_name, last_name, manager_id, hired_on) VALUES
  (1, 'Margarethe', 'Öztürk', NULL, '2015-03-01'),
  (2, 'Ramón', 'Núñez', 1, '2017-06-15'),
  (3, 'Ingrid', 'Lindqvist', 1, '2018-01-08'),
  (4, 'Takeshi', '佐藤', 2, '2020-09-01'),
  (5, 'Eleni', 'Κωνσταντίνου', 3, '2021-04-12'),
  (6, 'Paul', 'Baker', 2, '2022-11-21');

-- 150 orders spread over two years.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
INSERT INTO customer_order (order_id, customer_id, employee_id, ship_address_id, ordered_at, status, note)
SELECT n.i,
       1 + (n.i * 37) % 80,
       2 + n.i % 5,
       1 + (n.i * 37) % 80,
       datetime('2023-01-01 08:00:00', '+' || ((n.i * 113) % 730) || ' days',
                '+' || ((n.i * 7) % 600) || ' minutes'),
       CASE n.i % 10 WHEN 0 THEN 'cancelled' WHEN 1 THEN 'open' WHEN 2 THEN 'shipped' ELSE 'paid' END,
       CASE n.i % 17 WHEN 0 THEN 'Bitte vor 10 Uhr liefern — danke!' WHEN 5 THEN 'Entrega en la recepción'
                     WHEN 9 THEN '置き配を希望' ELSE NULL END
FROM n;

-- One to four lines per order; the trigger takes them out of stock.
WITH RECURSIVE
  o(order_id) AS (SELECT order_id FROM customer_order),
  l(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM l WHERE k < 4)
INSERT INTO order_line (order_id, line_no, product_id, quantity, unit_price, discount)
SELECT o.order_id,
       l.k,
       p.product_id,
       1 + (o.order_id * l.k * 3) % 9,
       p.unit_price,
       CASE WHEN (o.order_id + l.k) % 6 = 0 THEN 0.10 ELSE 0 END
FROM o
JOIN l ON l.k <= 1 + o.order_id % 4
JOIN product p ON p.product_id = 1 + (o.order_id * 7 + l.k * 11) % 20;

-- Paid orders are paid in full, shipped ones in part.
INSERT INTO payment (order_id, paid_at, amount, method)
SELECT o.order_id,
       datetime(o.ordered_at, '+' || (1 + o.order_id % 14) || ' days'),
       CASE o.status WHEN 'paid' THEN s.total ELSE round(s.total / 2, 2) END,
       CASE o.order_id % 4 WHEN 0 THEN 'card' WHEN 1 THEN 'transfer' WHEN 2 THEN 'cash' ELSE 'invoice' END
FROM customer_order o
JOIN order_summary s ON s.order_id = o.order_id
WHERE o.status IN ('paid', 'shipped')
ORDER BY o.order_id;

COMMIT;
