# Draws the widget library's embedded images into the output folder at build time: the product
# icon, the four message-dialog icons, the two eye-dropper images, and the combo-box and spinner
# arrows pixel by pixel as the controls describe them.
# Usage: makeimages.py <output folder>
import sys

from PIL import Image, ImageDraw

out = sys.argv[1]
SCALE = 4  # drawn at four times the size and reduced, for smooth edges


def smooth(size, draw):
    big = Image.new("RGBA", (size * SCALE, size * SCALE), (0, 0, 0, 0))
    draw(ImageDraw.Draw(big), size * SCALE)
    return big.resize((size, size), Image.LANCZOS)


def save_png(image, name, optimize=True):
    image.save(out + "/" + name, "PNG", optimize=optimize)


# The product icon: an orange disc holding a light ring, 64 x 64 with alpha.
def product(d, s):
    d.ellipse((2 * SCALE, 2 * SCALE, s - 2 * SCALE, s - 2 * SCALE), fill=(230, 80, 42, 255))
    d.ellipse((16 * SCALE, 16 * SCALE, s - 16 * SCALE, s - 16 * SCALE), outline=(250, 240, 230, 255), width=7 * SCALE)
    d.ellipse((27 * SCALE, 27 * SCALE, s - 27 * SCALE, s - 27 * SCALE), fill=(40, 40, 40, 255))


save_png(smooth(64, product), "product.png")


# The dialog icons: 32 x 32, reduced to a palette with one clear entry.
def palette_icon(draw, name):
    image = smooth(32, draw)
    alpha = image.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    opaque = Image.new("RGB", image.size, (255, 255, 255))
    opaque.paste(image, mask=image.getchannel("A"))
    paletted = opaque.convert("P", palette=Image.ADAPTIVE, colors=31)
    clear = 31
    pixels = paletted.load()
    mask = alpha.load()
    for y in range(32):
        for x in range(32):
            if mask[x, y] == 0:
                pixels[x, y] = clear
    palette = paletted.getpalette()[: 3 * 31] + [0, 0, 0]
    paletted.putpalette(palette)
    paletted.info["transparency"] = clear
    paletted.save(out + "/" + name, "PNG", transparency=clear, optimize=True)


def error(d, s):
    d.ellipse((1 * SCALE, 1 * SCALE, s - 1 * SCALE, s - 1 * SCALE), fill=(210, 40, 40, 255))
    w = 4 * SCALE
    d.line((10 * SCALE, 10 * SCALE, s - 10 * SCALE, s - 10 * SCALE), fill=(255, 255, 255, 255), width=w)
    d.line((s - 10 * SCALE, 10 * SCALE, 10 * SCALE, s - 10 * SCALE), fill=(255, 255, 255, 255), width=w)


def warning(d, s):
    d.polygon([(s / 2, 1 * SCALE), (s - 1 * SCALE, s - 3 * SCALE), (1 * SCALE, s - 3 * SCALE)], fill=(232, 170, 39, 255))
    d.rectangle((14.5 * SCALE, 10 * SCALE, 17.5 * SCALE, 20 * SCALE), fill=(30, 30, 30, 255))
    d.rectangle((14.5 * SCALE, 23 * SCALE, 17.5 * SCALE, 26 * SCALE), fill=(30, 30, 30, 255))


def information(d, s):
    d.ellipse((1 * SCALE, 1 * SCALE, s - 1 * SCALE, s - 1 * SCALE), fill=(39, 120, 220, 255))
    d.ellipse((14 * SCALE, 6 * SCALE, 18 * SCALE, 10 * SCALE), fill=(255, 255, 255, 255))
    d.rectangle((14 * SCALE, 13 * SCALE, 18 * SCALE, 25 * SCALE), fill=(255, 255, 255, 255))


def question(d, s):
    d.ellipse((1 * SCALE, 1 * SCALE, s - 1 * SCALE, s - 1 * SCALE), fill=(39, 120, 220, 255))
    d.arc((10 * SCALE, 6 * SCALE, 22 * SCALE, 17 * SCALE), 180, 90, fill=(255, 255, 255, 255), width=3 * SCALE)
    d.rectangle((14.5 * SCALE, 16 * SCALE, 17.5 * SCALE, 21 * SCALE), fill=(255, 255, 255, 255))
    d.rectangle((14.5 * SCALE, 23 * SCALE, 17.5 * SCALE, 26 * SCALE), fill=(255, 255, 255, 255))


palette_icon(error, "error.png")
palette_icon(warning, "warning.png")
palette_icon(information, "information.png")
palette_icon(question, "question.png")


# The eye-dropper images: a pipette from the lower left to the upper right, 20 x 20 with alpha;
# the second one lit.
def dropper(colour):
    def draw(d, s):
        d.line((3 * SCALE, 17 * SCALE, 12 * SCALE, 8 * SCALE), fill=colour, width=3 * SCALE)
        d.ellipse((11 * SCALE, 3 * SCALE, 17 * SCALE, 9 * SCALE), fill=colour)
        d.line((9 * SCALE, 6 * SCALE, 14 * SCALE, 11 * SCALE), fill=colour, width=2 * SCALE)
    return draw


save_png(smooth(20, dropper((200, 200, 200, 255))), "dropper.png")
save_png(smooth(20, dropper((0, 114, 188, 255))), "dropper-highlighted.png")


# The combo-box arrows, 15 x 20: a 2-pixel bar in columns 0 and 1, a downward triangle of 7, 5, 3
# and 1 pixels on rows 9 to 12 centred on column 8, on 68,68,68.
def combo(bar, triangle, name):
    image = Image.new("RGB", (15, 20), (68, 68, 68))
    pixels = image.load()
    for y in range(20):
        pixels[0, y] = bar
        pixels[1, y] = bar
    for row, width in enumerate((7, 5, 3, 1)):
        for x in range(8 - width // 2, 8 + width // 2 + 1):
            pixels[x, 9 + row] = triangle
    save_png(image, name)


combo((37, 37, 37), (200, 200, 200), "combo-arrow.png")
combo((0, 114, 188), (142, 142, 142), "combo-arrow-highlighted.png")


# The spinner arrows, 11 x 9, 24-bit BMP: a 54,54,54 frame on the top, left and right, a bottom row
# of 85,85,85 (70,70,70 end pixels under the down arrows), a triangle of 5, 3 and 1 pixels (1, 3
# and 5 pointing up) on rows 3 to 5 centred on column 5.
def spinner(up, fill, triangle, name):
    image = Image.new("RGB", (11, 9), fill)
    pixels = image.load()
    for x in range(11):
        pixels[x, 0] = (54, 54, 54)
        pixels[x, 8] = (85, 85, 85)
    for y in range(8):
        pixels[0, y] = (54, 54, 54)
        pixels[10, y] = (54, 54, 54)
    if not up:
        pixels[0, 8] = (70, 70, 70)
        pixels[10, 8] = (70, 70, 70)
    widths = (1, 3, 5) if up else (5, 3, 1)
    for row, width in enumerate(widths):
        for x in range(5 - width // 2, 5 + width // 2 + 1):
            pixels[x, 3 + row] = triangle
    image.save(out + "/" + name, "BMP")


for up, direction in ((True, "up"), (False, "down")):
    spinner(up, (68, 68, 68), (200, 200, 200), "spinner-" + direction + ".bmp")
    spinner(up, (68, 68, 68), (0, 114, 188), "spinner-" + direction + "-hover.bmp")
    spinner(up, (0, 73, 122), (0, 114, 188), "spinner-" + direction + "-pressed.bmp")
