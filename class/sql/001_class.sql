-- A class: its teacher, its children, and the children's graded sheets with their rows.
--
-- Applied once, in one transaction, as the owner role kousuan_owner (NOLOGIN), which owns every
-- object here. Teachers (group kousuan_teacher) and children (group kousuan_child) reach the tables
-- only through what is granted below: reading under row rules, and the SECURITY DEFINER functions,
-- each of which finds its caller by session_user (inside such a function current_user is the owner)
-- and has a fixed search_path with pg_temp last, so that no object of the caller's can stand in for
-- one of these. Every key leads with the class, and no foreign key crosses from one class to another:
-- the tables can be spread over servers by class without a change here.

CREATE TABLE kousuan.migrations (
    version integer PRIMARY KEY CHECK (version > 0),
    applied_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE kousuan.classes (
    class_id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    name text NOT NULL CHECK (char_length(name) BETWEEN 1 AND 64 AND name !~ '[[:cntrl:]]'),
    created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE kousuan.teachers (
    class_id uuid NOT NULL REFERENCES kousuan.classes ON DELETE CASCADE,
    teacher_role name NOT NULL CHECK (teacher_role ~ '^kt_[0-9a-f]{32}$'),
    PRIMARY KEY (class_id, teacher_role)
);
CREATE INDEX teachers_by_role ON kousuan.teachers (teacher_role);

-- A child's name lives here only: its role's name is random.
CREATE TABLE kousuan.children (
    class_id uuid NOT NULL REFERENCES kousuan.classes ON DELETE CASCADE,
    child_id uuid NOT NULL DEFAULT gen_random_uuid(),
    child_role name NOT NULL CHECK (child_role ~ '^kc_[0-9a-f]{32}$'),
    name text NOT NULL CHECK (char_length(name) BETWEEN 1 AND 64 AND name !~ '[[:cntrl:]]'),
    created_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (class_id, child_id),
    UNIQUE (class_id, name),
    UNIQUE (class_id, child_role)
);
CREATE INDEX children_by_role ON kousuan.children (child_role);

-- A graded sheet, as the child's journal has it. The child comes from the login, never from what the
-- client sends; received_at is the server's clock.
CREATE TABLE kousuan.sheets (
    class_id uuid NOT NULL,
    child_id uuid NOT NULL,
    run_id uuid NOT NULL,
    ordinal integer NOT NULL CHECK (ordinal BETWEEN 1 AND 1000000),
    level text NOT NULL CHECK (level IN ('简单', '中等', '困难')),
    shown_at timestamptz NOT NULL CHECK (shown_at BETWEEN '2000-01-01' AND '2200-01-01'),
    graded_at timestamptz NOT NULL CHECK (graded_at BETWEEN '2000-01-01' AND '2200-01-01'),
    right_count smallint NOT NULL CHECK (right_count BETWEEN 0 AND 20),
    wrong_count smallint NOT NULL CHECK (wrong_count BETWEEN 0 AND 20),
    received_at timestamptz NOT NULL DEFAULT now(),
    CHECK (right_count + wrong_count = 20),
    CHECK (graded_at >= shown_at),
    PRIMARY KEY (class_id, child_id, run_id, ordinal),
    FOREIGN KEY (class_id, child_id) REFERENCES kousuan.children ON DELETE CASCADE
);

CREATE TABLE kousuan.sheet_rows (
    class_id uuid NOT NULL,
    child_id uuid NOT NULL,
    run_id uuid NOT NULL,
    ordinal integer NOT NULL,
    row_number smallint NOT NULL CHECK (row_number BETWEEN 1 AND 20),
    question text NOT NULL CHECK (char_length(question) BETWEEN 1 AND 64),
    kind text NOT NULL CHECK (kind IN ('add', 'subtract', 'multiply', 'divide', 'fraction-add', 'fraction-subtract')),
    form text NOT NULL CHECK (form IN ('Single', 'QuotientRemainder', 'Fraction')),
    answer_first integer NOT NULL,
    answer_second integer NOT NULL,
    typed_first text NOT NULL CHECK (char_length(typed_first) <= 200),
    typed_second text NOT NULL CHECK (char_length(typed_second) <= 200),
    typed_cut boolean NOT NULL DEFAULT false, -- a typed text was longer and was cut to 200 characters
    second_shown boolean NOT NULL,
    verdict text NOT NULL CHECK (verdict IN ('right', 'wrong')),
    PRIMARY KEY (class_id, child_id, run_id, ordinal, row_number),
    FOREIGN KEY (class_id, child_id, run_id, ordinal) REFERENCES kousuan.sheets ON DELETE CASCADE
);

-- Row rules, forced on the owner too: the owner (the functions below) sees every row, a teacher its
-- class's, a child its own; nobody else anything.
ALTER TABLE kousuan.migrations ENABLE ROW LEVEL SECURITY;
ALTER TABLE kousuan.migrations FORCE ROW LEVEL SECURITY;
ALTER TABLE kousuan.classes ENABLE ROW LEVEL SECURITY;
ALTER TABLE kousuan.classes FORCE ROW LEVEL SECURITY;
ALTER TABLE kousuan.teachers ENABLE ROW LEVEL SECURITY;
ALTER TABLE kousuan.teachers FORCE ROW LEVEL SECURITY;
ALTER TABLE kousuan.children ENABLE ROW LEVEL SECURITY;
ALTER TABLE kousuan.children FORCE ROW LEVEL SECURITY;
ALTER TABLE kousuan.sheets ENABLE ROW LEVEL SECURITY;
ALTER TABLE kousuan.sheets FORCE ROW LEVEL SECURITY;
ALTER TABLE kousuan.sheet_rows ENABLE ROW LEVEL SECURITY;
ALTER TABLE kousuan.sheet_rows FORCE ROW LEVEL SECURITY;

CREATE POLICY owner_all ON kousuan.migrations TO kousuan_owner USING (true) WITH CHECK (true);
CREATE POLICY owner_all ON kousuan.classes TO kousuan_owner USING (true) WITH CHECK (true);
CREATE POLICY owner_all ON kousuan.teachers TO kousuan_owner USING (true) WITH CHECK (true);
CREATE POLICY owner_all ON kousuan.children TO kousuan_owner USING (true) WITH CHECK (true);
CREATE POLICY owner_all ON kousuan.sheets TO kousuan_owner USING (true) WITH CHECK (true);
CREATE POLICY owner_all ON kousuan.sheet_rows TO kousuan_owner USING (true) WITH CHECK (true);

-- Who is logged in: the class of the teacher or child, and the child. NULL for any other role.
CREATE FUNCTION kousuan.session_class() RETURNS uuid
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
    SELECT class_id FROM kousuan.teachers WHERE teacher_role = session_user
    UNION ALL
    SELECT class_id FROM kousuan.children WHERE child_role = session_user
    LIMIT 1
$$;

CREATE FUNCTION kousuan.session_child() RETURNS uuid
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
    SELECT child_id FROM kousuan.children WHERE child_role = session_user
$$;

-- 'child', 'teacher', or NULL: what the key logged in with is.
CREATE FUNCTION kousuan.key_kind() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
    SELECT CASE
        WHEN EXISTS (SELECT 1 FROM kousuan.children WHERE child_role = session_user) THEN 'child'
        WHEN EXISTS (SELECT 1 FROM kousuan.teachers WHERE teacher_role = session_user) THEN 'teacher'
    END
$$;

CREATE FUNCTION kousuan.schema_version() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
    SELECT coalesce(max(version), 0) FROM kousuan.migrations
$$;

CREATE POLICY teacher_reads ON kousuan.classes FOR SELECT TO kousuan_teacher
    USING (class_id = kousuan.session_class());
CREATE POLICY teacher_reads ON kousuan.children FOR SELECT TO kousuan_teacher
    USING (class_id = kousuan.session_class());
CREATE POLICY teacher_reads ON kousuan.sheets FOR SELECT TO kousuan_teacher
    USING (class_id = kousuan.session_class());
CREATE POLICY teacher_reads ON kousuan.sheet_rows FOR SELECT TO kousuan_teacher
    USING (class_id = kousuan.session_class());
CREATE POLICY child_reads ON kousuan.classes FOR SELECT TO kousuan_child
    USING (class_id = kousuan.session_class());
CREATE POLICY child_reads ON kousuan.children FOR SELECT TO kousuan_child
    USING (class_id = kousuan.session_class() AND child_id = kousuan.session_child());
CREATE POLICY child_reads ON kousuan.sheets FOR SELECT TO kousuan_child
    USING (class_id = kousuan.session_class() AND child_id = kousuan.session_child());
CREATE POLICY child_reads ON kousuan.sheet_rows FOR SELECT TO kousuan_child
    USING (class_id = kousuan.session_class() AND child_id = kousuan.session_child());

-- The children's insert interface: one graded sheet with its 20 rows, for the child of the login.
-- Idempotent on (class, child, run, ordinal): true when the sheet was added, false when it was there.
-- p_rows is a JSON array of 20 objects with the columns of sheet_rows after ordinal.
CREATE FUNCTION kousuan.add_sheet(p_run uuid, p_ordinal integer, p_level text, p_shown_at timestamptz,
                                  p_graded_at timestamptz, p_right integer, p_wrong integer, p_rows jsonb)
    RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
DECLARE
    v_class uuid;
    v_child uuid;
    v_added bigint;
BEGIN
    SELECT class_id, child_id INTO v_class, v_child FROM kousuan.children WHERE child_role = session_user;
    IF v_child IS NULL THEN
        RAISE EXCEPTION 'only a child of a class adds sheets' USING ERRCODE = '42501';
    END IF;
    IF jsonb_typeof(p_rows) IS DISTINCT FROM 'array' OR jsonb_array_length(p_rows) <> 20 THEN
        RAISE EXCEPTION 'a sheet has 20 rows' USING ERRCODE = '23514';
    END IF;
    INSERT INTO kousuan.sheets (class_id, child_id, run_id, ordinal, level, shown_at, graded_at, right_count, wrong_count)
    VALUES (v_class, v_child, p_run, p_ordinal, p_level, p_shown_at, p_graded_at, p_right, p_wrong)
    ON CONFLICT DO NOTHING;
    GET DIAGNOSTICS v_added = ROW_COUNT;
    IF v_added = 0 THEN
        RETURN false;
    END IF;
    INSERT INTO kousuan.sheet_rows (class_id, child_id, run_id, ordinal, row_number, question, kind, form,
                                    answer_first, answer_second, typed_first, typed_second, typed_cut,
                                    second_shown, verdict)
    SELECT v_class, v_child, p_run, p_ordinal, r.row_number, r.question, r.kind, r.form, r.answer_first,
           r.answer_second, r.typed_first, r.typed_second, coalesce(r.typed_cut, false), r.second_shown, r.verdict
    FROM jsonb_to_recordset(p_rows) AS r(row_number smallint, question text, kind text, form text,
                                         answer_first integer, answer_second integer, typed_first text,
                                         typed_second text, typed_cut boolean, second_shown boolean, verdict text);
    IF (SELECT count(*) FROM kousuan.sheet_rows
        WHERE class_id = v_class AND child_id = v_child AND run_id = p_run AND ordinal = p_ordinal
          AND verdict = 'right') <> p_right THEN
        RAISE EXCEPTION 'the right rows do not add up to the sheet''s count' USING ERRCODE = '23514';
    END IF;
    RETURN true;
END
$$;

-- The class of the teacher logged in; an error for anyone else.
CREATE FUNCTION kousuan.teacher_class() RETURNS uuid
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
DECLARE
    v_class uuid;
BEGIN
    SELECT class_id INTO v_class FROM kousuan.teachers WHERE teacher_role = session_user;
    IF v_class IS NULL THEN
        RAISE EXCEPTION 'only a teacher of a class manages it' USING ERRCODE = '42501';
    END IF;
    RETURN v_class;
END
$$;

-- A new login role in group: a random name, the SCRAM verifier made by the client, its limits.
CREATE FUNCTION kousuan.make_role(p_prefix text, p_group name, p_verifier text, p_connections integer) RETURNS name
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
DECLARE
    v_role name := p_prefix || replace(gen_random_uuid()::text, '-', '');
BEGIN
    IF p_verifier !~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$' THEN
        RAISE EXCEPTION 'a key is given as its SCRAM-SHA-256 verifier' USING ERRCODE = '22023';
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN INHERIT NOCREATEDB NOCREATEROLE CONNECTION LIMIT %s IN ROLE %I PASSWORD %L',
                   v_role, p_connections, p_group, p_verifier);
    EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', v_role, '10s');
    EXECUTE format('ALTER ROLE %I SET idle_in_transaction_session_timeout = %L', v_role, '10s');
    EXECUTE format('ALTER ROLE %I SET temp_file_limit = %L', v_role, '1MB');
    RETURN v_role;
END
$$;

-- Drops a child's role, ending its sessions first; refuses any role that is not a child's.
CREATE FUNCTION kousuan.drop_child_role(p_role name) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m
                   JOIN pg_catalog.pg_roles r ON r.oid = m.member
                   WHERE m.roleid = 'kousuan_child'::regrole AND r.rolname = p_role AND NOT r.rolsuper) THEN
        RAISE EXCEPTION 'not a child''s role' USING ERRCODE = '42501';
    END IF;
    PERFORM pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity WHERE usename = p_role;
    EXECUTE format('DROP ROLE %I', p_role);
END
$$;

-- A class and its teacher's role: for the administrator.
CREATE FUNCTION kousuan.create_class(p_name text, p_verifier text) RETURNS name
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
DECLARE
    v_class uuid;
    v_role name;
BEGIN
    INSERT INTO kousuan.classes (name) VALUES (p_name) RETURNING class_id INTO v_class;
    v_role := kousuan.make_role('kt_', 'kousuan_teacher', p_verifier, 5);
    INSERT INTO kousuan.teachers (class_id, teacher_role) VALUES (v_class, v_role);
    RETURN v_role;
END
$$;

-- The teacher's: a new child of the class, with its role's name for the join text.
CREATE FUNCTION kousuan.add_child(p_name text, p_verifier text) RETURNS name
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
DECLARE
    v_class uuid := kousuan.teacher_class();
    v_role name;
BEGIN
    IF EXISTS (SELECT 1 FROM kousuan.children WHERE class_id = v_class AND name = p_name) THEN
        RAISE EXCEPTION 'the class already has a child of that name' USING ERRCODE = '23505';
    END IF;
    v_role := kousuan.make_role('kc_', 'kousuan_child', p_verifier, 3);
    INSERT INTO kousuan.children (class_id, child_role, name) VALUES (v_class, v_role, p_name);
    RETURN v_role;
END
$$;

-- The teacher's: a new role for a child of the class; the old one is dropped, the sheets stay.
CREATE FUNCTION kousuan.rekey_child(p_name text, p_verifier text) RETURNS name
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
DECLARE
    v_class uuid := kousuan.teacher_class();
    v_old name;
    v_role name;
BEGIN
    SELECT child_role INTO v_old FROM kousuan.children WHERE class_id = v_class AND name = p_name FOR UPDATE;
    IF v_old IS NULL THEN
        RAISE EXCEPTION 'the class has no child of that name' USING ERRCODE = 'P0002';
    END IF;
    v_role := kousuan.make_role('kc_', 'kousuan_child', p_verifier, 3);
    UPDATE kousuan.children SET child_role = v_role WHERE class_id = v_class AND name = p_name;
    PERFORM kousuan.drop_child_role(v_old);
    RETURN v_role;
END
$$;

-- The teacher's: how many sheets a child of the class has and, when p_apply, the child's rows and
-- role deleted.
CREATE FUNCTION kousuan.remove_child(p_name text, p_apply boolean) RETURNS bigint
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
DECLARE
    v_class uuid := kousuan.teacher_class();
    v_child uuid;
    v_role name;
    v_sheets bigint;
BEGIN
    SELECT child_id, child_role INTO v_child, v_role FROM kousuan.children
    WHERE class_id = v_class AND name = p_name FOR UPDATE;
    IF v_child IS NULL THEN
        RAISE EXCEPTION 'the class has no child of that name' USING ERRCODE = 'P0002';
    END IF;
    SELECT count(*) INTO v_sheets FROM kousuan.sheets WHERE class_id = v_class AND child_id = v_child;
    IF p_apply THEN
        DELETE FROM kousuan.children WHERE class_id = v_class AND child_id = v_child;
        PERFORM kousuan.drop_child_role(v_role);
    END IF;
    RETURN v_sheets;
END
$$;

-- The teacher's: the class's name, and its children with their sheets and the last one's arrival.
CREATE FUNCTION kousuan.class_children()
    RETURNS TABLE (class_name text, child_name text, sheets bigint, last_sheet timestamptz)
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kousuan, pg_temp
AS $$
    SELECT k.name, c.name, count(s.ordinal), max(s.received_at)
    FROM kousuan.classes k
    LEFT JOIN kousuan.children c ON c.class_id = k.class_id
    LEFT JOIN kousuan.sheets s ON s.class_id = c.class_id AND s.child_id = c.child_id
    WHERE k.class_id = kousuan.teacher_class()
    GROUP BY k.name, c.name
    ORDER BY c.name
$$;

-- Nothing here is anyone's but as granted.
REVOKE ALL ON ALL TABLES IN SCHEMA kousuan FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA kousuan FROM PUBLIC;
REVOKE ALL ON SCHEMA kousuan FROM PUBLIC;
GRANT USAGE ON SCHEMA kousuan TO kousuan_teacher, kousuan_child;
GRANT SELECT ON kousuan.classes, kousuan.children, kousuan.sheets, kousuan.sheet_rows TO kousuan_teacher, kousuan_child;
GRANT EXECUTE ON FUNCTION kousuan.session_class(), kousuan.session_child(), kousuan.key_kind(),
                          kousuan.schema_version() TO kousuan_teacher, kousuan_child;
GRANT EXECUTE ON FUNCTION kousuan.add_sheet(uuid, integer, text, timestamptz, timestamptz, integer, integer, jsonb)
    TO kousuan_child;
GRANT EXECUTE ON FUNCTION kousuan.add_child(text, text), kousuan.rekey_child(text, text),
                          kousuan.remove_child(text, boolean), kousuan.class_children() TO kousuan_teacher;
