# Writes the seed inputs of mesh_shading_fuzz: a dictionary selector byte
# followed by a small, well-formed mesh for that dictionary.
import os
import random

random.seed(7)
here = os.path.dirname(os.path.abspath(__file__))


def write(name, selector, payload):
    with open(os.path.join(here, name), "wb") as out:
        out.write(bytes([selector]) + payload)


# 0: free-form RGB, 8-bit everything: flag x y r g b per vertex.
write("freeform_rgb", 0, bytes([0, 0, 0, 255, 0, 0, 0, 100, 0, 0, 255, 0, 0, 0, 100, 0, 0, 255,
                                1, 100, 100, 255, 255, 0]))
# 2: lattice CMYK, 16-bit coordinates, 4-bit components (2 bytes), 2 rows of 3.
lattice = b""
for row in range(2):
    for col in range(3):
        lattice += (col * 20000).to_bytes(2, "big") + (row * 30000).to_bytes(2, "big")
        lattice += bytes([random.randrange(256), random.randrange(256)])
write("lattice_cmyk", 2, lattice)
# 4: one Coons patch (flag 0, 12 points, 4 colours), then one sharing edge 1.
square = [(0, 0), (0, 30), (0, 60), (0, 90), (30, 90), (60, 90), (90, 90), (90, 60), (90, 30),
          (90, 0), (60, 0), (30, 0)]
coons = bytes([0]) + bytes(v for p in square for v in p) + bytes(range(0, 240, 20))
coons += bytes([1]) + bytes(v + 100 for p in square[:8] for v in p) + bytes(range(6))
write("coons_rgb", 4, coons)
# 6: one tensor patch with 16 points.
tensor = bytes([0]) + bytes(v for p in square for v in p) + bytes([30, 30, 30, 60, 60, 60, 60, 30])
tensor += bytes(range(0, 240, 20))
write("tensor_rgb", 6, tensor)
# 1, 3, 5, 7: random bytes for the odd widths.
for selector in (1, 3, 5, 7):
    write("random_%d" % selector, selector, bytes(random.randrange(256) for _ in range(200)))
