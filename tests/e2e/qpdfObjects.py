# A document as qpdf's JSON shows it, for the scripts of these tests: its objects, its
# pages by object, a value with its reference followed, and the 1-based page a
# destination leads to (0 for none).
import json
import subprocess


class Document:
    def __init__(self, path, keys=()):
        command = ["qpdf", "--json", "--json-key=qpdf", "--json-key=pages"]
        command += ["--json-key=" + key for key in keys]
        result = subprocess.run(command + [path], capture_output=True, text=True)
        self.data = json.loads(result.stdout)
        self.objects = self.data["qpdf"][1]
        self.pages = {p["object"]: i + 1 for i, p in enumerate(self.data["pages"])}

    def value(self, v):
        if isinstance(v, str) and v.endswith(" R"):
            entry = self.objects.get("obj:" + v, {})
            return entry.get("value", entry.get("stream", {}).get("dict"))
        return v

    def page_of(self, dest, depth=0):
        dest = self.value(dest)
        if isinstance(dest, dict) and depth < 4:
            return self.page_of(dest.get("/D"), depth + 1)
        if isinstance(dest, list) and dest and isinstance(dest[0], str):
            return self.pages.get(dest[0], 0)
        return 0
