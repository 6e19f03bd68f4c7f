-- pgbench script: exactly the statements the server sends for POST /api/v1/py_piutang/ with a
-- payment that pays a receivable of a sale off (bench/payments.sql), copied from its statement log
-- (DB_DEBUG_MODE=true): the session check, then one transaction that locks the receivable and the
-- sale bearing its code in one statement (which also finds the outlet in the company), writes the
-- receivable's paid and remaining amounts, marks the sale paid off and inserts the payment. It sends
-- them as the server does: BEGIN in one pipeline with the lock, and the settlement, the mark, the
-- payment and COMMIT in one pipeline (one round trip each). The receivable is a random one of those
-- bench/run sets apart for pgbench, which the server never pays: a run may pay one that another
-- client has paid already, which costs the same statements; the sale is the receivable's by the
-- data set's fixed offset of their ids.
-- Variables from bench/run: user_id, auth_uuid, comp_id, outlet_id, first_piutang, last_piutang,
-- jual_offset.
\set d random(:first_piutang, :last_piutang)
\set doc :d + :jual_offset
SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login_auths la LEFT JOIN login l ON l.id = la.user_id AND l.deleted_at IS NULL LEFT JOIN company_user cu ON cu.user_id = l.id AND cu.deleted_at IS NULL LEFT JOIN company co ON co.id = cu.comp_id AND co.deleted_at IS NULL WHERE la.user_id = :user_id AND la.auth_uuid = :auth_uuid ORDER BY cu.id;
\startpipeline
BEGIN;
SELECT d.id, d.trx_code, d.due_date, d.kreditur_id, d.nama_kreditur, d.role_kreditur, d.nominal, d.jmlh_terbayar, d.sisa, d.created_at, d.updated_at, d.deleted_at, d.created_by, d.comp_id, d.outlet_id, CASE WHEN EXISTS (SELECT 1 FROM outlet WHERE id = :outlet_id AND comp_id = :comp_id AND deleted_at IS NULL) THEN 1 ELSE 0 END, s.id, p.id FROM (SELECT id, trx_code, due_date, kreditur_id, nama_kreditur, role_kreditur, nominal, jmlh_terbayar, sisa, created_at, updated_at, deleted_at, created_by, comp_id, outlet_id FROM trx_piutang WHERE id = :d AND comp_id IN (:comp_id) FOR UPDATE) d LEFT JOIN LATERAL (SELECT id FROM trx_jual WHERE trx_code = d.trx_code AND comp_id = d.comp_id AND strpos(d.trx_code, 'JLI') > 0 ORDER BY id LIMIT 1 FOR UPDATE) s ON true LEFT JOIN LATERAL (SELECT id FROM trx_beli WHERE trx_code = d.trx_code AND comp_id = d.comp_id AND strpos(d.trx_code, 'BLI') > 0 ORDER BY id LIMIT 1 FOR UPDATE) p ON true;
\endpipeline
\startpipeline
UPDATE trx_piutang SET jmlh_terbayar = 50000, sisa = 0, updated_at = '2026-12-17T23:31:31.437930867Z' WHERE id = :d;
UPDATE trx_jual SET is_lunas = 1 WHERE id = :doc;
INSERT INTO payment_piutang (comp_id, comp_nama, outlet_id, outlet_nama, piutang_id, nominal_bayar, notes, tipe_bayar, tipe_bayar_notes, created_at, created_by) VALUES (:comp_id, '', :outlet_id, '', :d, 50000, '', 0, '', '2026-12-17T23:31:31.435983571Z', :user_id) RETURNING id;
COMMIT;
\endpipeline
