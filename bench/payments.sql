-- The data of the payment rows of bench/run, loaded after bench/data.sql only when one of them is
-- measured: a third company with its outlet and its owner (login 3, company 3, outlet 3, as in
-- data.sql), and for each of the two payment kinds as many open debts as a run may pay off, each
-- with the document bearing its code: receivables of 50,000 (nothing paid yet) of unpaid sales, and
-- payables of 50,000 of unpaid purchases. Each payment of a run pays one debt off and marks its
-- document; no debt is paid twice. The company is a company of its own so that the other rows'
-- companies keep their data as it is.
--
-- psql variables: hash3 (the bcrypt hash of the owner's password), debts (open debts of each kind).
-- A document takes its debt's id plus a fixed offset (bench/run reads it and checks it holds for
-- every debt): the replays name the document the server's lock finds, without reading it.

BEGIN;

INSERT INTO company (id, comp_name, comp_alamat, comp_email, comp_image, comp_phone) VALUES
  (3, 'Servis HP Tiga', 'Jl. Diponegoro 3, Surabaya', 'tiga@bench.local', '', '+6281100000003');
INSERT INTO outlet (id, comp_id, outlet_name, outlet_alamat, outlet_phone) VALUES
  (3, 3, 'Cabang Tiga', 'Jl. Diponegoro 3, Surabaya', '+6281100000003');
INSERT INTO login (id, email, email_verified, alamat, password, nama, hp, photo, role_id) VALUES
  (3, 'owner3@bench.local', 0, 'Surabaya', :'hash3', 'Pemilik Tiga', '+6281200000003', '', 2);
INSERT INTO company_user (id, comp_id, user_id, outlet_id, shift_id, role_id) VALUES (3, 3, 3, 3, 1, 1);

-- The codes are those of January 2023, before the data set's history, in the server's format.
INSERT INTO trx_jual (trx_code, comp_id, outlet_id, customer_id, customer_nama, grand_total, grand_total_ppn,
                      is_lunas, created_at)
SELECT 'JLI-01012023-' || lpad(g::text, 8, '0'), 3, 3, 5, 'Pelanggan', 50000, 50000, 0,
       timestamptz '2023-01-01 08:00:00+07'
FROM generate_series(1, :debts) AS g ORDER BY g;
INSERT INTO trx_piutang (trx_code, comp_id, outlet_id, kreditur_id, nama_kreditur, nominal, jmlh_terbayar, sisa,
                         created_at, created_by)
SELECT 'JLI-01012023-' || lpad(g::text, 8, '0'), 3, 3, 5, 'Pelanggan', 50000, 0, 50000,
       timestamptz '2023-01-01 08:00:00+07', 3
FROM generate_series(1, :debts) AS g ORDER BY g;
INSERT INTO trx_beli (trx_code, comp_id, outlet_id, no_invoice, grand_total, is_lunas, created_at)
SELECT 'BLI-01012023-' || lpad(g::text, 8, '0'), 3, 3, 'F-' || g, 50000, 0, timestamptz '2023-01-01 09:00:00+07'
FROM generate_series(1, :debts) AS g ORDER BY g;
INSERT INTO trx_hutang (trx_code, comp_id, outlet_id, debitur_id, nama_debitur, nominal, jmlh_terbayar, sisa,
                        created_at, created_by)
SELECT 'BLI-01012023-' || lpad(g::text, 8, '0'), 3, 3, 7, 'Pemasok', 50000, 0, 50000,
       timestamptz '2023-01-01 09:00:00+07', 3
FROM generate_series(1, :debts) AS g ORDER BY g;

SELECT setval(pg_get_serial_sequence('company', 'id'), (SELECT max(id) FROM company));
SELECT setval(pg_get_serial_sequence('outlet', 'id'), (SELECT max(id) FROM outlet));
SELECT setval(pg_get_serial_sequence('login', 'id'), (SELECT max(id) FROM login));
SELECT setval(pg_get_serial_sequence('company_user', 'id'), (SELECT max(id) FROM company_user));

COMMIT;

VACUUM ANALYZE trx_jual, trx_piutang, trx_beli, trx_hutang;
