"""Every line of zenovaris-batch --json validates against the schema in docs/, by an independent
validator; and the schema turns away objects that break what it promises.

Usage: TestJsonSchema.py ZENOVARIS_BATCH SCHEMA
"""
import copy
import json
import subprocess
import sys

from jsonschema import Draft202012Validator

batch, schema_path = sys.argv[1:3]
with open(schema_path, encoding="utf-8") as schema_file:
    schema = json.load(schema_file)
Draft202012Validator.check_schema(schema)
validator = Draft202012Validator(schema)
failures = 0


def fail(message):
    global failures
    failures += 1
    print("FAIL:", message)


# Short careers and long ones, which age the characteristics and reach the top ranks.
runs = [
    ["--count", "1000", "--seed", "19"],
    ["--count", "1000", "--seed", "20", "--reenlist", "always"],
]
characters = []
for arguments in runs:
    run = subprocess.run([batch, *arguments, "--json", "-"], capture_output=True, check=False)
    if run.returncode != 0:
        fail(f"{' '.join(arguments)}: exit {run.returncode}: {run.stderr.decode()}")
        continue
    lines = run.stdout.decode("utf-8").split("\n")
    if lines[-1] != "" or len(lines) - 1 != 1000:
        fail(f"{' '.join(arguments)}: {len(lines) - 1} lines, not 1000 each ended by a line break")
    for number, line in enumerate(lines[:-1], start=1):
        character = json.loads(line)
        errors = sorted(validator.iter_errors(character), key=lambda error: list(error.path))
        for error in errors[:3]:
            fail(f"{' '.join(arguments)}, character {number}: {list(error.path)}: {error.message}")
        characters.append(character)
print(f"PASS: {len(characters)} characters validated")

# The runs reach what the schema describes, so the validation above was not of easy cases only.
reached = {
    "a digit past 9 in the profile": any(any(d.isalpha() for d in c["profile"]) for c in characters),
    "a commissioned character": any(c["commissioned"] for c in characters),
    "a weapon benefit": any(c["benefits"]["weapons"] for c in characters),
    "a title": any(c["title"] for c in characters),
    "retirement pay": any(c["retirementPay"] > 0 for c in characters),
    "skills of all three groups": {s["group"] for c in characters for s in c["skills"]} == {"basic", "weapons", "transport"},
    "every kind of roll in the log": {e["roll"] for c in characters for e in c["log"] if "roll" in e} == {
        "characteristic", "enlistment", "draft", "survival", "commission", "promotion", "skill", "re-enlistment",
        "mandatory re-enlistment", "retirement", "aging", "aging crisis", "benefit", "cash"},
    "every kind of choice in the log": {e["choice"] for c in characters for e in c["log"] if "choice" in e} == {
        "new character", "service", "skill table", "cascade", "re-enlist", "mustering out"},
}
for what, seen in reached.items():
    if not seen:
        fail(f"no character shows {what}")


# Objects a faulty writer could make: each must be turned away.
def broken(change):
    character = copy.deepcopy(characters[0] if characters else {})
    change(character)
    return character


def set_rank(character, rank, commissioned):
    character["rank"] = rank
    character["commissioned"] = commissioned


faults = {
    "the profile with an O": lambda c: c.update(profile="O" + c["profile"][1:]),
    "a profile of five": lambda c: c.update(profile=c["profile"][:5]),
    "a skill in the wrong group": lambda c: c["skills"].append({"name": "Pilot", "group": "weapons", "level": 1}),
    "a skill at level 0": lambda c: c["skills"].append({"name": "Pilot", "group": "basic", "level": 0}),
    "a skill named with its hyphen": lambda c: c["skills"].append({"name": "Pilot-", "group": "basic", "level": 1}),
    "a gun from the blade list": lambda c: c["benefits"]["weapons"].append({"list": "blade", "item": "Revolver"}),
    "a rank of another service": lambda c: (c.update(service="Navy"), set_rank(c, "General", True)),
    "a Scout with a rank": lambda c: (c.update(service="Scouts"), set_rank(c, "Captain", True)),
    "a rank without a commission": lambda c: (c.update(service="Army"), set_rank(c, "Major", False)),
    "a commission without a rank": lambda c: set_rank(c, "None", True),
    "a key of its own": lambda c: c.update(colour="red"),
    "no sheet": lambda c: c.pop("sheet"),
    "another format": lambda c: c.update(format="character"),
    "cash as text": lambda c: c.update(cash="20000"),
    "an empty name": lambda c: c.update(name=""),
    "version 2 without its log": lambda c: c.pop("log"),
    "version 2 without its replay code": lambda c: c.pop("replay"),
    "a log in a version-1 object": lambda c: c.update(version=1),
    "a replay code with a blank": lambda c: c.update(replay="B" + c["replay"][1:5] + " " + c["replay"][6:]),
    "a roll of 13": lambda c: c["log"].append({"term": 1, "roll": "survival", "dice": "2-12", "rolled": 13,
                                                "modifier": 0, "needed": 5, "success": True}),
    "a 1-6 roll on the dice of 2 to 12": lambda c: c["log"].append({"term": 1, "roll": "skill", "dice": "2-12",
                                                                     "rolled": 2, "table": "Service Skills"}),
    "a survival roll without the number it needed": lambda c: c["log"].append(
        {"term": 1, "roll": "survival", "dice": "2-12", "rolled": 7, "modifier": 0}),
    "a number needed without the outcome": lambda c: c["log"].append(
        {"term": 1, "roll": "re-enlistment", "dice": "2-12", "rolled": 7, "needed": 6}),
    "a cascade choice without its list": lambda c: c["log"].append({"term": 1, "choice": "cascade", "item": "Dagger"}),
    "a gun from the blade list, chosen": lambda c: c["log"].append(
        {"term": 1, "choice": "cascade", "list": "blade", "item": "Revolver"}),
    "a service that is none": lambda c: c["log"].append({"term": 0, "choice": "service", "item": "Pirates"}),
    "a log entry with a key of its own": lambda c: c["log"][0].update(note="x"),
}
for what, change in faults.items():
    if validator.is_valid(broken(change)):
        fail(f"the schema accepts {what}")
if failures == 0:
    print(f"PASS: the schema turns away {len(faults)} kinds of broken object")

sys.exit(1 if failures else 0)
