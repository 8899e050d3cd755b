// canvas.mjs - the page's picture against a PNG, compared in the page (so
// that every engine is checked the same way).

// Decodes a PNG (base64) in the page and compares it with the canvas's
// picture scaled to its size, each of its pixels taken from the canvas
// pixel under it; pixels of the canvas inside `skip` (x, y, w, h) are not
// compared. Answers the PNG's size and how many pixels differ.
export const compareWithCanvas = (page, png, skip = null) => page.evaluate(async (png, skip) => {
  const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                                         { colorSpaceConversion: "none", premultiplyAlpha: "none" });
  const { width, height } = bitmap;
  const decoded = document.createElement("canvas");
  decoded.width = width;
  decoded.height = height;
  const context = decoded.getContext("2d");
  context.drawImage(bitmap, 0, 0);
  const got = context.getImageData(0, 0, width, height).data;
  const shown = document.getElementById("canvas").getContext("2d").getImageData(0, 0, 320, 200).data;
  let differ = 0, first = "";
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const sx = Math.floor(x * 320 / width), sy = Math.floor(y * 200 / height);
      if (skip && sx >= skip[0] && sx < skip[0] + skip[2] && sy >= skip[1] && sy < skip[1] + skip[3])
        continue;
      const i = 4 * (y * width + x), j = 4 * (sy * 320 + sx);
      if (got[i] !== shown[j] || got[i + 1] !== shown[j + 1] || got[i + 2] !== shown[j + 2]) {
        if (!differ) first = ` (first at ${x},${y}: ${got[i]} against ${shown[j]})`;
        ++differ;
      }
    }
  return { width, height, differ, first };
}, png, skip);
