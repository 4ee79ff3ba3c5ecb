SELECT * FROM `my``table` WHERE a = 'it''s' AND b = "x\"y" -- tail
;