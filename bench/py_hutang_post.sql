-- pgbench script: exactly the statements the server sends for POST /api/v1/py_hutang/ with a
-- payment that pays a payable of a purchase off (bench/payments.sql), copied from its statement
-- log (DB_DEBUG_MODE=true), in the server's round trips: the session check; BEGIN in one pipeline
-- with the one statement that locks the payable and the purchase bearing its code (and finds the
-- outlet in the company); then the settlement, the paid-off mark, the payment and COMMIT in one
-- pipeline. As bench/py_piutang_post.sql, of which it is the payable's twin. Variables from
-- bench/run: user_id, auth_uuid, comp_id, outlet_id, first_hutang, last_hutang, beli_offset.
\set d random(:first_hutang, :last_hutang)
\set doc :d + :beli_offset
SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login_auths la LEFT JOIN login l ON l.id = la.user_id AND l.deleted_at IS NULL LEFT JOIN company_user cu ON cu.user_id = l.id AND cu.deleted_at IS NULL LEFT JOIN company co ON co.id = cu.comp_id AND co.deleted_at IS NULL WHERE la.user_id = :user_id AND la.auth_uuid = :auth_uuid ORDER BY cu.id;
\startpipeline
BEGIN;
SELECT d.id, d.trx_code, d.date, d.due_date, d.debitur_id, d.nama_debitur, d.role_debitur, d.nominal, d.jmlh_terbayar, d.sisa, d.created_by, d.created_at, d.updated_at, d.deleted_at, d.comp_id, d.outlet_id, CASE WHEN EXISTS (SELECT 1 FROM outlet WHERE id = :outlet_id AND comp_id = :comp_id AND deleted_at IS NULL) THEN 1 ELSE 0 END, s.id, p.id FROM (SELECT id, trx_code, date, due_date, debitur_id, nama_debitur, role_debitur, nominal, jmlh_terbayar, sisa, created_by, created_at, updated_at, deleted_at, comp_id, outlet_id FROM trx_hutang WHERE id = :d AND comp_id IN (:comp_id) FOR UPDATE) d LEFT JOIN LATERAL (SELECT id FROM trx_jual WHERE trx_code = d.trx_code AND comp_id = d.comp_id AND strpos(d.trx_code, 'JLI') > 0 ORDER BY id LIMIT 1 FOR UPDATE) s ON true LEFT JOIN LATERAL (SELECT id FROM trx_beli WHERE trx_code = d.trx_code AND comp_id = d.comp_id AND strpos(d.trx_code, 'BLI') > 0 ORDER BY id LIMIT 1 FOR UPDATE) p ON true;
\endpipeline
\startpipeline
UPDATE trx_hutang SET jmlh_terbayar = 50000, sisa = 0, updated_at = '2026-12-17T23:31:31.512940375Z' WHERE id = :d;
UPDATE trx_beli SET is_lunas = 1 WHERE id = :doc;
INSERT INTO payment_hutang (comp_id, comp_nama, outlet_id, outlet_nama, hutang_id, nominal_bayar, notes, tipe_bayar, tipe_bayar_notes, created_at, created_by) VALUES (:comp_id, '', :outlet_id, '', :d, 50000, '', 0, '', '2026-12-17T23:31:31.51122205Z', :user_id) RETURNING id;
COMMIT;
\endpipeline
