#!/usr/bin/env python3
"""An outside peer of the instance network, made of Python's standard library alone.

    outside_peer.py PORT MAX_MESSAGE_SIZE

Talks to a serving instance on 127.0.0.1:PORT as a tool written by someone else would, and
prints one JSON object per line of what it found:

    {"model": {"ids": {name: id}, "secrets": [[where, value], ...]}}
    {"poll": [state, ...]}              the states of the parameters it asked for by id
    {"after": [state, ...]}             the same after its pushes and bad requests
    {"oversize_closed": true|false}     whether a line past MAX_MESSAGE_SIZE dropped it
    {"done": true}

Before that it leaves a connection open that never sends anything and drops another in the
middle of a model transfer; the serving instance must not mind either.
"""

import base64
import json
import socket
import sys

from netpeer import Peer

PORT = int(sys.argv[1])
MAX_MESSAGE_SIZE = int(sys.argv[2])
ADDRESS = ("127.0.0.1", PORT)


def say(obj):
    print(json.dumps(obj), flush=True)


def walk(value, found):
    """Mirrored objects (parameters, programs) by name with their ids, and every place a stored
    secret could be."""
    if isinstance(value, dict):
        kind = value.get("@type")
        if isinstance(value.get("@id"), int) and isinstance(value.get("name"), str):
            found["ids"][value["name"]] = value["@id"]
        if kind in ("zel::HttpAuthentication", "zel::DbConnection"):
            found["secrets"].append([kind + ".password", value.get("password")])
        if kind == "zel::Statement" and value.get("command") == "HTTP":
            parameters = value.get("parameters", {})
            for name in ("headerContent", "customHeader"):
                if name in parameters:
                    found["secrets"].append(["HTTP." + name, parameters[name]])
        for child in value.values():
            walk(child, found)
    elif isinstance(value, list):
        for child in value:
            walk(child, found)


def model_contents(model):
    found = {"ids": {}, "secrets": []}
    for name, encoded in model.get("data", {}).items():
        raw = base64.b64decode(encoded)
        try:
            walk(json.loads(raw), found)
        except ValueError:
            pass  # images and other entries that are not JSON
    return found


def main():
    idle = socket.create_connection(ADDRESS, timeout=30)

    # Asks for the model and goes before it has arrived.
    quitter = Peer(PORT)
    quitter.send({"@c": "model_req"})
    quitter.close()

    peer = Peer(PORT)
    peer.send({"@c": "model_req"})
    found = model_contents(peer.next_command("model_update"))
    say({"model": found})

    ids = [found["ids"][name] for name in ("FlowSetpoint", "ReactorSetpoint")
           if name in found["ids"]]
    peer.send({"@c": "poll", "ids": ids})
    say({"poll": peer.next_command("update")["data"]})

    # Pushes a server must not take, and requests that name nothing.
    peer.send({"@c": "update", "data": [{"@id": i, "v": -1, "t": 4e9} for i in ids]})
    peer.send({"@c": "model_update", "data": {}})
    peer.send({"@id": 2147483000, "@c": "assignValue", "v": 1})
    # As many ids as a line before a login holds (64 KiB).
    peer.send({"@c": "poll", "ids": list(range(1000000, 1006000))})
    assert peer.next_command("update")["data"] == []
    peer.send({"@c": "poll", "ids": ids})
    say({"after": peer.next_command("update")["data"]})

    # Values no device takes: a text for a number, and NaN (which JSON cannot carry).
    flow = found["ids"]["FlowSetpoint"]
    peer.send({"@id": flow, "@c": "assignValue", "v": "abc"})
    peer.sock.sendall(b'{"@id":%d,"@c":"assignValue","v":NaN}\n' % flow)

    # One line past the bound: the server drops this peer, and only this one.
    big = Peer(PORT)
    closed = False
    try:
        big.sock.sendall(b'{"@c":"identify","pad":"' + b"x" * (MAX_MESSAGE_SIZE + 1024) + b'"}\n')
        big.next()
    except (EOFError, ConnectionError):
        closed = True
    say({"oversize_closed": closed})

    # The refusal of the write (nobody logged in here) comes before the answer.
    peer.send({"@c": "identify"})
    refusals = []
    while True:
        message = peer.next()
        if "protocol_version" in message:
            break
        if message.get("@c") == "refused":
            refusals.append(message.get("right"))
    assert refusals == ["login"], refusals
    idle.close()
    say({"done": True})


if __name__ == "__main__":
    main()
