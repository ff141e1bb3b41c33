#!/usr/bin/env python3
"""Synthetic media library for the benchmarks.

Makes N title folders spread over a few hundred parent folders, as real
collections are. Each title folder holds an empty video, an .nfo written the
way scrapers write them (one element per line, five genres, five actors) and,
with --pictures, a 1920x1080 fanart and an 800x1200 poster.

The pictures are made once with ImageMagick (photo-like gradients, plasma and
grain, so their JPEG sizes and decode costs are like real ones: ~400-500 KB for
a fanart) and then copied byte for byte into every title. Copies, not links:
each title has its own file on disk, as a real library does.

Standard library only; deterministic for a given --seed.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys

# Photo-like sources: (gradient, grain). More grain gives a larger JPEG.
FANART_SOURCES = [
    ("#3a5a8a-#d8a060", 0.30),
    ("#204020-#e0d0a0", 0.35),
    ("#602020-#a0c0e0", 0.40),
    ("#101828-#f0b080", 0.45),
]
POSTER_SOURCES = [
    ("#202838-#c0b0a0", 0.30),
    ("#403020-#b0d0f0", 0.35),
    ("#183050-#e0a0a0", 0.40),
    ("#302010-#d0e0b0", 0.45),
]

PREFIX_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

GENRES = ["剧情", "爱情", "喜剧", "动作", "悬疑", "惊悚", "犯罪", "科幻", "奇幻", "冒险",
          "家庭", "历史", "战争", "音乐", "歌舞", "传记", "纪录", "运动", "校园", "都市",
          "古装", "武侠", "青春", "职场", "治愈", "Drama", "Romance", "Comedy", "Thriller",
          "Mystery"]
SURNAMES = ["王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱",
            "胡", "郭", "何", "林", "高", "罗", "Tanaka", "Suzuki", "Sato", "Kim", "Park"]
GIVEN = ["伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰",
         "娟", "涛", "明", "超", "秀兰", "霞", "Yui", "Mei", "Rin", "Hana", "Sora"]
STUDIOS = ["星河影业", "蓝湾制作", "北辰映画", "Moonlight Pictures", "Red Lantern Films",
           "海风工作室", "金桥传媒", "Silver Frame", "远山影像", "Harbor Studio"]
PUBLISHERS = ["星河发行", "蓝湾发行", "Northern Lights", "金桥发行", "Open Sky Media",
              "远山发行"]
SERIES = ["城市往事", "夏日系列", "Night Stories", "海边的日子", "青春纪事", "The Long Road",
          "雨季", "归途", "Second Chance", "旧时光"]
TITLE_WORDS = ["夏天", "雨夜", "约定", "秘密", "远方", "归来", "星空", "海边", "列车", "旧城",
               "信", "钟声", "灯火", "告别", "重逢", "午后", "微光", "回声", "Midnight", "Letter",
               "Harbor", "Summer", "Echo", "Road"]
PLOT_SENTENCES = [
    "她在一个下雨的傍晚回到了阔别多年的小城。",
    "一封迟到了十年的信，让两个早已各奔东西的人再次相遇。",
    "他决定在离开之前，把没说出口的话全部说完。",
    "老街上的照相馆要拆了，店主却迟迟不肯搬走。",
    "一次意外的列车晚点，改变了三个陌生人的命运。",
    "在海边的民宿里，每个房客都藏着一个秘密。",
    "A quiet summer turns into something else when an old friend returns.",
    "Nobody in the village remembers the night the lights went out.",
    "为了完成父亲的遗愿，他踏上了穿越半个国家的旅程。",
    "她以为那只是一场普通的面试，直到她看见了墙上的那张照片。",
    "乐队解散五年后，主唱收到了一张没有署名的演出门票。",
    "The letter was addressed to a house that no longer exists.",
]


def run(cmd):
    subprocess.run(cmd, check=True)


def make_sources(folder):
    """Makes the source pictures once; later calls reuse them."""
    os.makedirs(folder, exist_ok=True)
    if shutil.which("convert") is None:
        sys.exit("gen_library: ImageMagick 'convert' is needed for the source pictures")
    fanarts, posters = [], []
    for kind, size, sources, out in (("fanart", "1920x1080", FANART_SOURCES, fanarts),
                                     ("poster", "800x1200", POSTER_SOURCES, posters)):
        for i, (gradient, grain) in enumerate(sources):
            path = os.path.join(folder, f"{kind}{i}.jpg")
            if not os.path.exists(path):
                tmp = path + ".tmp.jpg"
                run(["convert", "-seed", str(17 + i + (100 if kind == "poster" else 0)),
                     "-size", size, f"gradient:{gradient}",
                     "(", "-size", size, "plasma:fractal", "-blur", "0x2", ")",
                     "-compose", "overlay", "-composite",
                     "-attenuate", str(grain), "+noise", "Gaussian",
                     "-quality", "88", tmp])
                os.replace(tmp, path)
            with open(path, "rb") as f:
                out.append(f.read())
    return fanarts, posters


def code_prefixes(rng, count):
    seen, out = set(), []
    while len(out) < count:
        p = "".join(rng.choice(PREFIX_LETTERS) for _ in range(rng.choice((3, 3, 4))))
        if p not in seen:
            seen.add(p)
            out.append(p)
    return out


def person(rng):
    s, g = rng.choice(SURNAMES), rng.choice(GIVEN)
    return f"{s} {g}" if s.isascii() and g.isascii() else s + g


def nfo_text(rng, code, title, studio_index):
    plot = "".join(s if not s.isascii() else s + " "
                   for s in rng.sample(PLOT_SENTENCES, rng.randint(3, 5))).strip()
    year = rng.randint(1998, 2024)
    premiered = f"{year}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
    genres = rng.sample(GENRES, 5)
    actors = [person(rng) for _ in range(5)]
    studio = STUDIOS[studio_index % len(STUDIOS)]
    lines = [
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
        "<movie>",
        f"  <title>{code} {title}</title>",
        f"  <originaltitle>{title}</originaltitle>",
        f"  <sorttitle>{code}</sorttitle>",
        f"  <id>{code}</id>",
        f"  <num>{code}</num>",
        f"  <plot>{plot}</plot>",
        f"  <outline>{plot[:40]}</outline>",
        f"  <year>{year}</year>",
        f"  <premiered>{premiered}</premiered>",
        f"  <releasedate>{premiered}</releasedate>",
        f"  <runtime>{rng.randint(70, 160)}</runtime>",
        "  <mpaa>PG-13</mpaa>",
        "  <country>中国</country>",
        f"  <set>{rng.choice(SERIES)}</set>",
        f"  <studio>{studio}</studio>",
        f"  <maker>{studio}</maker>",
        f"  <Publisher>{rng.choice(PUBLISHERS)}</Publisher>",
        f"  <director>{person(rng)}</director>",
        f"  <rating>{rng.randint(50, 95) / 10:.1f}</rating>",
        f"  <criticrating>{rng.randint(50, 95)}</criticrating>",
    ]
    lines += [f"  <genre>{g}</genre>" for g in genres]
    lines += [f"  <tag>{g}</tag>" for g in genres[:3]]
    lines += [f"  <actor><name>{a}</name></actor>" for a in actors]
    lines += [
        f"  <poster>{code}-poster.jpg</poster>",
        f"  <thumb>{code}-poster.jpg</thumb>",
        f"  <fanart>{code}-fanart.jpg</fanart>",
        f"  <website>https://example.invalid/{code}</website>",
        "</movie>",
        "",
    ]
    return "\n".join(lines).encode("utf-8")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out", help="library folder to create (must not hold titles yet)")
    ap.add_argument("--titles", type=int, default=2000, help="number of title folders")
    ap.add_argument("--parents", type=int, default=0,
                    help="number of parent folders (default: about 250 titles each, 1..400)")
    ap.add_argument("--pictures", action="store_true", help="copy a fanart and a poster into each")
    ap.add_argument("--sources", default=None,
                    help="folder for the source pictures (default: OUT/../picture-sources)")
    ap.add_argument("--list", default=None,
                    help="also write the picture paths to this file, one per line")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()

    rng = random.Random(args.seed)
    n = args.titles
    parents = args.parents or max(1, min(400, (n + 249) // 250))
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)

    fanarts = posters = None
    if args.pictures:
        sources = args.sources or os.path.join(os.path.dirname(out), "picture-sources")
        fanarts, posters = make_sources(sources)

    prefixes = code_prefixes(rng, 200)
    parent_names = [f"{STUDIOS[i % len(STUDIOS)]} {i:03d}" for i in range(parents)]
    picture_list = []
    for i in range(n):
        prefix = prefixes[i % len(prefixes)]
        code = f"{prefix}-{i // len(prefixes) + 1:05d}"
        title = "".join(rng.sample(TITLE_WORDS, 2))
        parent = parent_names[i % parents]
        # Some collections mark subtitled titles in the folder name.
        mark = " 中字" if i % 7 == 0 else ""
        folder = os.path.join(out, parent, f"{code} {title}{mark}")
        os.makedirs(folder, exist_ok=True)
        open(os.path.join(folder, code + ".mp4"), "wb").close()
        with open(os.path.join(folder, code + ".nfo"), "wb") as f:
            f.write(nfo_text(rng, code, title, i % parents))
        if args.pictures:
            for kind, pool in (("fanart", fanarts), ("poster", posters)):
                path = os.path.join(folder, f"{code}-{kind}.jpg")
                with open(path, "wb") as f:
                    f.write(pool[i % len(pool)])
                picture_list.append(path)
        if (i + 1) % 10000 == 0:
            print(f"gen_library: {i + 1}/{n} titles", file=sys.stderr)

    if args.list:
        with open(args.list, "w", encoding="utf-8") as f:
            f.write("".join(p + "\n" for p in picture_list))


if __name__ == "__main__":
    main()
