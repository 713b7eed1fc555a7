-- The reader's microblog timeline cache, built into "reader.sqlite" when the cache is first opened.
CREATE TABLE IF NOT EXISTS timeline (
    weibo_id TEXT, username TEXT, user_icon TEXT, text TEXT, created_date TEXT,
    thumbnail_pic_url TEXT, middle_pic_url TEXT, large_pic_url TEXT, link_url TEXT,
    t_weibo_id TEXT, t_username TEXT, t_user_icon TEXT, t_text TEXT, t_created_date TEXT,
    t_thumbnail_pic_url TEXT, t_middle_pic_url TEXT, t_large_pic_url TEXT, t_link_url TEXT,
    link_title TEXT, SinaWeiBoMessageType INTEGER, isFavorited INTEGER
);
CREATE TABLE IF NOT EXISTS usertimeline (
    weibo_id TEXT, username TEXT, user_icon TEXT, text TEXT, created_date TEXT,
    thumbnail_pic_url TEXT, middle_pic_url TEXT, large_pic_url TEXT, link_url TEXT,
    t_weibo_id TEXT, t_username TEXT, t_user_icon TEXT, t_text TEXT, t_created_date TEXT,
    t_thumbnail_pic_url TEXT, t_middle_pic_url TEXT, t_large_pic_url TEXT, t_link_url TEXT,
    link_title TEXT, uid TEXT, screen_name TEXT
);
CREATE INDEX IF NOT EXISTS usertimeline_uid ON usertimeline (uid);
CREATE TABLE IF NOT EXISTS columns (category TEXT, name TEXT);
