-- The rows a sale of bench/run needs, in SQL that PostgreSQL and MariaDB both take: the rows `seed`
-- would write (general roles 1-3, company role 1, shift 1), two companies with an outlet each, one
-- owner account per company (member with company role 1), and 100 products with stock per company.
-- bench/data.sql adds the rest of the data set on PostgreSQL; the fairness row's MariaDB has only
-- these.
--
-- Variables, as psql writes them: :'hash1', :'hash2' (bcrypt hashes of the owners' passwords);
-- for MariaDB bench/run puts the quoted hashes in their place.
-- Ids are fixed: owner N is login N, company N has outlet N.

START TRANSACTION;

INSERT INTO m_role (id, nm, ket) VALUES
  (1, 'admin', 'admin'), (2, 'user', 'user'), (3, 'google user', 'google user');
INSERT INTO m_role_company (id, nm, ket) VALUES (1, 'admin', 'admin');
INSERT INTO m_shift (id, nm) VALUES (1, 'admin');

INSERT INTO company (id, comp_name, comp_alamat, comp_email, comp_image, comp_phone) VALUES
  (1, 'Servis HP Satu', 'Jl. Merdeka 1, Bandung', 'satu@bench.local', '', '+6281100000001'),
  (2, 'Servis HP Dua', 'Jl. Sudirman 2, Jakarta', 'dua@bench.local', '', '+6281100000002');
INSERT INTO outlet (id, comp_id, outlet_name, outlet_alamat, outlet_phone) VALUES
  (1, 1, 'Cabang Satu', 'Jl. Merdeka 1, Bandung', '+6281100000001'),
  (2, 2, 'Cabang Dua', 'Jl. Sudirman 2, Jakarta', '+6281100000002');

INSERT INTO login (id, email, email_verified, alamat, password, nama, hp, photo, role_id) VALUES
  (1, 'owner1@bench.local', 0, 'Bandung', :'hash1', 'Pemilik Satu', '+6281200000001', '', 2),
  (2, 'owner2@bench.local', 0, 'Jakarta', :'hash2', 'Pemilik Dua', '+6281200000002', '', 2);
INSERT INTO company_user (id, comp_id, user_id, outlet_id, shift_id, role_id) VALUES
  (1, 1, 1, 1, 1, 1),
  (2, 2, 2, 2, 1, 1);

-- 100 products per company with their stock rows, ids (N-1)*100+1 .. N*100; the stock is far more
-- than a run sells. Each stock row takes its product's id as its own, so that the sale replays can
-- name the stock rows they write by the product ids they drew.
INSERT INTO produk (id, comp_id, nama)
WITH RECURSIVE g (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 100)
SELECT (c.id - 1) * 100 + g.n, c.id, CONCAT('Barang ', c.id, '-', g.n) FROM company c, g;
INSERT INTO stok (id, produk_id, jml, hpp) SELECT id, id, 1000000000000, 25000 FROM produk;

COMMIT;
