# Prints, one a line, the values that qpdf reads at the given paths from a page of a PDF,
# as qpdf writes them in its JSON: pageValue.py FILE PAGE /Key/Key... References are
# followed, and a stream stands for its dictionary. A path that leads nowhere prints null.
import json
import subprocess
import sys

result = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-key=pages", sys.argv[1]],
                        capture_output=True, text=True)
data = json.loads(result.stdout)
objects = data["qpdf"][1]


def resolve(v):
    if isinstance(v, str) and v.endswith(" R"):
        entry = objects.get("obj:" + v, {})
        return entry.get("value", entry.get("stream", {}).get("dict"))
    return v


page = resolve(data["pages"][int(sys.argv[2]) - 1]["object"])
for path in sys.argv[3:]:
    v = page
    for key in path.split("/")[1:]:
        v = resolve(v)
        v = v.get("/" + key) if isinstance(v, dict) else None
    print(json.dumps(resolve(v)))
