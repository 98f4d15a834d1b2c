"""Where the protocol areas plug in. Each area module registers its handlers on `registry`
when it is imported; mireval/__main__ imports them all (see AREAS in mireval/server.py)."""


class Registry:
    def __init__(self):
        self.iq_handlers = {}      # (child name, xmlns) -> fn(session, iq, child)
        self.open_iq_handlers = {}  # the same, for requests answered before a login
        self.header_handlers = []  # fn(session, attrs) -> HeaderAnswer or None, first answer wins
        self.message_handlers = []  # fn(session, message) -> True when handled
        self.answer_handlers = []  # fn(session, iq result or error) -> True when handled
        self.presence_handlers = []  # fn(session, presence) -> True when handled
        self.bound_hooks = []      # fn(session) once a session is logged in and bound
        self.closed_hooks = []     # fn(session) when a logged-in session ends
        self.acknowledged_hooks = []  # fn(session, [what areas kept]) as the client acks them
        self.unacknowledged_hooks = []  # fn(session, [what areas kept]) as its stream ends
        self.start_hooks = []      # fn(server) before the service takes clients
        self.delivery_filters = []  # fn(server, owner, stanza) -> True when it must not reach owner

    def iq(self, name, xmlns):
        """Decorator: handles iq get/set stanzas whose first child is <name xmlns=...>."""
        def register(fn):
            self.iq_handlers[(name, xmlns)] = fn
            return fn
        return register

    def open_iq(self, name, xmlns):
        """Decorator: as `iq`, for requests a client may make before it logs in."""
        def register(fn):
            self.open_iq_handlers[(name, xmlns)] = fn
            return fn
        return register

    def header(self, fn):
        """Decorator: answers the login attributes of a client's opening stream element."""
        self.header_handlers.append(fn)
        return fn

    def message(self, fn):
        self.message_handlers.append(fn)
        return fn

    def answer(self, fn):
        """Decorator: handles iq stanzas of type result or error that clients send."""
        self.answer_handlers.append(fn)
        return fn

    def presence(self, fn):
        self.presence_handlers.append(fn)
        return fn

    def on_bound(self, fn):
        self.bound_hooks.append(fn)
        return fn

    def delivery_filter(self, fn):
        """Decorator: may withhold a stanza from the account it is sent to (privacy lists)."""
        self.delivery_filters.append(fn)
        return fn

    def withholds(self, server, owner, stanza) -> bool:
        """Whether a delivery filter keeps the stanza from the account owner (a bare JID)."""
        return any(withhold(server, owner, stanza) for withhold in self.delivery_filters)

    def on_closed(self, fn):
        self.closed_hooks.append(fn)
        return fn

    def on_acknowledged(self, fn):
        """Decorator: hears what the areas kept of the messages a client with acks on
        acknowledged (see Session.send)."""
        self.acknowledged_hooks.append(fn)
        return fn

    def on_unacknowledged(self, fn):
        """Decorator: takes what the areas kept of the messages a client with acks on never
        acknowledged, once its stream ended (before the closed hooks run)."""
        self.unacknowledged_hooks.append(fn)
        return fn

    def on_start(self, fn):
        """Decorator: runs before the service takes clients; areas read their stores here, so
        that a store that cannot be read stops the start (jsonstore.CorruptStore)."""
        self.start_hooks.append(fn)
        return fn


class HeaderAnswer:
    """What a header handler decided: attributes for our opening stream element, and then
    either the stream goes on (SASL road), ends (`close`), or is logged in as `login`."""

    def __init__(self, attrs=None, close=False, login=None):
        self.attrs = attrs or {}
        self.close = close
        self.login = login


registry = Registry()
