INSERT INTO t VALUES (X'1F', b'101', 0x1F, 0b11, 1.5e-3, ?, :name, @v, $1); # c
DELETE FROM t;