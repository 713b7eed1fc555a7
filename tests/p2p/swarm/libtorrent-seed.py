#!/usr/bin/python3
"""A BitTorrent client that only uploads: it holds all pieces of a file, or only some of them, and never
downloads the rest. No DHT, local discovery, port mapping or encryption; several connections per address.

    libtorrent-seed.py TORRENT SOURCE FOLDER PORT HOLD

SOURCE is the whole file; the pieces HOLD names ("all", "first-half", "second-half", "even") are copied to
FOLDER (the others are left zero), checked, and served. PORT 0 lets the system pick the port, so no other
program can take it between a pick and the bind. Prints "seeding N on port P" once it announces, then runs
until it is ended; ends at once when it cannot listen. Errors, peer connections and their ends go to
standard error.
"""
import os
import signal
import sys
import time

import libtorrent as lt


def held(hold, index, count):
    if hold == "all":
        return True
    if hold == "first-half":
        return index < count // 2
    if hold == "second-half":
        return index >= count // 2
    if hold == "even":
        return index % 2 == 0
    raise SystemExit("unknown piece set " + hold)


def main():
    torrent_path, source, folder, port, hold = sys.argv[1:6]
    info = lt.torrent_info(torrent_path)
    piece_length = info.piece_length()
    count = info.num_pieces()
    target = os.path.join(folder, info.files().file_path(0))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(source, "rb") as whole, open(target, "wb") as part:
        for index in range(count):
            block = whole.read(piece_length)
            part.write(block if held(hold, index, count) else bytes(len(block)))

    session = lt.session({
        "listen_interfaces": "127.0.0.1:" + port,
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "enable_incoming_utp": False,
        "enable_outgoing_utp": False,
        "in_enc_policy": 2,   # disabled
        "out_enc_policy": 2,
        "allow_multiple_connections_per_ip": True,
        "announce_ip": "127.0.0.1",
        "alert_mask": lt.alert.category_t.error_notification | lt.alert.category_t.connect_notification |
                      lt.alert.category_t.peer_notification | lt.alert.category_t.status_notification,
    })
    # A client that does not listen would still announce, and the tracker would hand out a port that
    # belongs to no one, or to another program.
    listening = 0
    deadline = time.time() + 30
    while not listening and time.time() < deadline:
        for alert in session.pop_alerts():
            print("alert " + alert.message(), file=sys.stderr, flush=True)
            if isinstance(alert, lt.listen_failed_alert):
                raise SystemExit("cannot listen: " + alert.message())
        listening = session.listen_port()
        time.sleep(0.05)
    if not listening:
        raise SystemExit("no listening port after 30 s")
    params = lt.add_torrent_params()
    params.ti = info
    params.save_path = folder
    # Pieces not held are never fetched: the client stays a partial seed.
    params.piece_priorities = [4 if held(hold, i, count) else 0 for i in range(count)]
    handle = session.add_torrent(params)

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    announced = False
    deadline = time.time() + 600
    while not stop and time.time() < deadline:
        status = handle.status()
        if not announced and status.state in (lt.torrent_status.seeding, lt.torrent_status.finished,
                                              lt.torrent_status.downloading):
            if status.num_pieces > 0:
                print("seeding %d on port %d" % (status.num_pieces, listening), flush=True)
                handle.force_reannounce()
                announced = True
        for alert in session.pop_alerts():
            print("alert " + alert.message(), file=sys.stderr, flush=True)
        time.sleep(0.1)


if __name__ == "__main__":
    main()
