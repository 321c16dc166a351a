"""The native side of the browser tests: the form model played by WebFormDriver, and a player
that makes the choices a user makes, from a seed, so whole careers can be replayed in the page."""
import json
import os
import random
import subprocess

NAMES = ['Anna', 'Kim Lee', 'Ωμέγα Ζήνων', 'Мирослава', '李小龍', 'محمد', ' ', 'Ferdinand the Very Long Named']


class NativeForm:
    """The form model in WebFormDriver: one action in, the whole state out."""

    def __init__(self):
        driver = os.environ.get('ZENOVARIS_FORM_DRIVER')
        if not driver or not os.path.isfile(driver):
            raise FileNotFoundError('ZENOVARIS_FORM_DRIVER does not name the built WebFormDriver')
        self.process = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        encoding='utf-8')

    def do(self, **action):
        self.process.stdin.write(json.dumps(action) + '\n')
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError(f'the driver ended at {action}')
        return json.loads(line)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()


def control(state, name):
    return next(c for c in state['Controls'] if c['Name'] == name)


def prompt(state):
    return control(state, 'Text2')['Text']


class Player:
    """Chooses each next action from what is open, as a user would: a service, skill tables,
    cascade items, Yes or No (by its re-enlistment habit), Benefits or Cash, a name, View, Save
    or Print, and New Character once the sheet is out or the character is dead."""

    def __init__(self, seed):
        self.random = random.Random(seed)
        self.reenlist = self.random.choice(['random', 'always', 'never'])
        self.service = self.random.choice(['random', 'random', 'Merchants', 'Army', 'Scouts'])
        self.careers_left = 3
        self.after_sheet = 0

    def next(self, state):
        """The next action as the driver takes it, or None when the session is over."""
        on = {c['Name']: c for c in state['Controls'] if c['Enabled'] and c['Visible']}
        r = self.random
        if 'Command3' in on:
            # The sheet is out: save or print it once or twice, then the next character.
            if self.after_sheet < 2 and r.random() < 0.7:
                self.after_sheet += 1
                return {'Do': 'click', 'Control': r.choice(['Command3', 'Command4'])}
            return self.new_character()
        if 'Command2' in on:
            name = control(state, 'Text3')['Text']
            if name.strip() == '' and name != ' ':
                return {'Do': 'type', 'Control': 'Text3', 'Text': r.choice(NAMES)}
            if name == ' ' or r.random() < 0.2:
                return {'Do': 'type', 'Control': 'Text3', 'Text': r.choice(NAMES)}
            if r.random() < 0.2 and not control(state, 'Text1')['Text'].endswith('edited\r\n'):
                # The user's edit of the skills box goes onto the sheet.
                return {'Do': 'type', 'Control': 'Text1', 'Text': control(state, 'Text1')['Text'] + 'edited\r\n'}
            return {'Do': 'return'} if r.random() < 0.4 else {'Do': 'click', 'Control': 'Command2'}
        for name in ('List1', 'List3', 'List2'):
            if name in on and on[name]['Items']:
                items = on[name]['Items']
                item = r.choice(items)
                if name == 'List1' and self.service != 'random':
                    item = self.service
                return {'Do': 'click', 'Control': name, 'Item': item}
        yes, no = on.get('Command6'), on.get('Command7')
        if yes or no:
            if (yes or no)['Caption'] in ('Yes', 'No'):
                wish = {'always': 'Command6', 'never': 'Command7'}.get(self.reenlist) or r.choice(['Command6', 'Command7'])
                return {'Do': 'click', 'Control': wish}
            return {'Do': 'click', 'Control': r.choice([n for n in ('Command6', 'Command7') if n in on])}
        return self.new_character()

    def new_character(self):
        if self.careers_left == 0:
            return None
        self.careers_left -= 1
        self.after_sheet = 0
        return {'Do': 'click', 'Control': 'Command1'}


# The rarer roads of a career, told from one native answer and the action that led to it.
def roads_of(action, before, after):
    roads = set()
    text = prompt(after)
    if 'You have died during this term of service.' in text:
        roads.add('died in service')
    if 'You have died due to an aging crisis.' in text:
        roads.add('died of an aging crisis')
    mustering = control(after, 'Command6')['Caption'] == 'Benefits'
    if control(after, 'List3')['Items'] and not control(before, 'List3')['Items']:
        roads.add('weapon benefit' if mustering else 'cascade from a skill table')
    if action.get('Item') == 'Advanced Education(8+)':
        roads.add('fourth skill table')
    if 'You have been received a mandatory re-enlistment.' in text:
        roads.add('kept on after No by a 12')
    if 'You have been retired from service.' in text or 'You have received a mandatory re-enlistment.' in text:
        roads.add('retirement roll after seven terms')
    if control(after, 'Label21')['Caption'] == 'Terms:- 8':
        roads.add('past the retirement roll')
    if action.get('Control') == 'Command7' and control(before, 'Command7')['Caption'] == 'Cash' \
            and not control(after, 'Command7')['Enabled'] and control(after, 'Command6')['Enabled']:
        roads.add('three cash rolls')
    if 'TITLE: ' in control(after, 'Text4')['Text'] and control(after, 'Text4')['Visible']:
        roads.add('noble title')
    if control(after, 'Label22')['Caption'] in ('Rank:- General', 'Rank:- Admiral', 'Rank:- Colonel'):
        roads.add('high rank')
    if action.get('Do') == 'return' and control(after, 'Text4')['Visible']:
        roads.add('viewed by Return')
    if action.get('Control') == 'Text1':
        roads.add('edited skills on the sheet')
    return roads


ROADS = ['died in service', 'died of an aging crisis', 'cascade from a skill table', 'fourth skill table',
         'kept on after No by a 12', 'weapon benefit', 'three cash rolls', 'retirement roll after seven terms',
         'past the retirement roll', 'noble title', 'high rank', 'viewed by Return', 'edited skills on the sheet']


def play_session(native, seed):
    """Plays one session natively: (the actions with the native answer to each, the roads taken)."""
    player = Player(seed)
    state = native.do(Do='start', Seed=seed)
    steps, roads = [], set()
    while True:
        action = player.next(state)
        if action is None:
            return steps, roads
        after = native.do(**action)
        roads |= roads_of(action, state, after)
        steps.append((action, after))
        state = after
        if len(steps) > 2000:
            raise RuntimeError(f'session {seed} does not end')


def sessions_covering_roads(native, first=2, searched=4000):
    """The first sessions, and for each rarer road the first session that takes it."""
    chosen, missing = {}, set(ROADS)
    for seed in range(1, searched + 1):
        steps, roads = play_session(native, seed)
        if seed <= first or roads & missing:
            chosen[seed] = (steps, sorted(roads & missing))
            missing -= roads
        if not missing and seed >= first:
            break
    return chosen, missing
