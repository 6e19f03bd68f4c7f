-- pgbench script: exactly the statements the server sends for GET /api/v1/brand/:id, copied from
-- its statement log (DB_DEBUG_MODE=true), and sent the way the server sends them: the session
-- check, which also reads the caller's account and memberships, and the brand in one pipeline (one
-- round trip). Variables from bench/run: user_id, auth_uuid, comp_id, first_id, last_id.
\set id random(:first_id, :last_id)
\startpipeline
SELECT l.id, l.role_id, cu.comp_id, cu.role_id, co.id FROM login_auths la LEFT JOIN login l ON l.id = la.user_id AND l.deleted_at IS NULL LEFT JOIN company_user cu ON cu.user_id = l.id AND cu.deleted_at IS NULL LEFT JOIN company co ON co.id = cu.comp_id AND co.deleted_at IS NULL WHERE la.user_id = :user_id AND la.auth_uuid = :auth_uuid ORDER BY cu.id;
SELECT "brand".id, "brand".comp_id, "brand".outlet_id, "brand".nama, "brand".tampil_di FROM "brand" WHERE "brand".id = :id AND "brand".comp_id IN (:comp_id) LIMIT 1;
\endpipeline
